#pragma once
// The look of a picture tube, drawn by the processor from the dots at the
// size they are shown. Each row of dots is a beam whose light falls off
// softly above and below its centre, the wider the brighter it is; the
// beams lie at their exact places, so they are evenly spaced at any height.
// Across, each dot's edges are blurred over a fraction of a dot; where a
// dot is at least four pixels wide, a faint mask of red, green and blue
// stripes shows; a little bloom spreads the light of bright dots into their
// neighbours. Only the pixels that a changed dot touches are drawn again.
//
// The web page draws the same look with the same numbers (crt.js).

#include "platform/frame.hpp"
#include "platform/window/stretch.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ormit::platform {

struct CrtParameters {
    // The beam's profile across the rows: a bell curve whose standard
    // deviation, in rows of dots, goes from dark to bright with the value.
    double beam_dark = 0.28;
    double beam_bright = 0.44;
    // The light is multiplied by this, so the gaps between the beams cost
    // little of the picture's brightness.
    double gain = 1.05;
    // The width over which a dot's edge blends into the next, in dots.
    double blur = 0.4;
    // The light that a stripe of the mask of another colour lets through.
    double mask_dim = 0.15;
    int mask_least_dot_width = 4;
    // The share of the surrounding dots' light added to every pixel.
    double bloom = 0.1;
};

inline constexpr CrtParameters crt_parameters {};

class CrtLook {
public:
    // Draws picture at width x height (0xAARRGGBB pixels, row by row);
    // returns the rectangle that changed, empty when nothing did.
    Rect update(const Picture& picture, int width, int height);
    const std::vector<std::uint32_t>& pixels() const { return m_pixels; }

private:
    // A shown column: the dot under it, the neighbour its blur takes from
    // and that neighbour's weight, 0..256.
    struct Column {
        int dot = 0;
        int other = 0;
        int weight = 0;
    };
    // A shown row: its nearest row of dots, with the light each of the
    // three nearest beams gives it at every value (in 16ths), and the rows
    // of bloom it lies between with their weights (in 16ths of 256ths).
    struct Row {
        int nearest = 0;
        std::array<std::array<std::uint16_t, 256>, 3> beam {};
        int bloom_first = 0;
        int bloom_weight_first = 0;
        int bloom_weight_second = 0;
    };

    void reset(const Picture& picture, int width, int height);
    // The dots of the row of dots at full width, blurred across.
    void blur_row(int dot_row);
    // The bloom of the row of dots: its neighbourhood's light, at full width.
    void bloom_row(int dot_row);
    void draw(int y, int x0, int x1);

    CrtParameters m_parameters = crt_parameters;
    Picture m_picture;
    std::vector<std::uint32_t> m_colours; // of the picture's palette
    std::vector<Column> m_columns;
    std::vector<int> m_first_column; // of each dot, and one past the last
    std::vector<Row> m_rows;
    std::vector<std::uint32_t> m_blurred; // a row of width for each row of dots
    std::vector<std::uint32_t> m_bloom; // as much
    std::array<std::array<int, 3>, 3> m_mask {}; // by column modulo 3, then channel
    std::vector<std::uint32_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
};

} // namespace ormit::platform
