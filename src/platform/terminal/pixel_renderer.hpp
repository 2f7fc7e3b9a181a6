#pragma once
// What the renderers that draw pixels share: where the picture goes in the
// terminal's text area (the largest whole scale of 320 x 240 that fits, the
// adapter's tall pixels shown 4:3 as on its monitor, centred), what each
// pixel of that area shows, and which part of the picture changed since the
// frame drawn last. The text screen, and a graphics screen in a terminal too
// small for the picture, are left to the half-block renderer.

#include "platform/changes.hpp"
#include "platform/rect.hpp"
#include "platform/terminal/half_block_renderer.hpp"
#include "platform/terminal/renderer.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ormit::platform::terminal {

struct PixelLayout {
    // Each picture column is this many pixels wide; 0: the picture does not fit.
    int scale = 0;
    // The picture in pixels of the text area.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // The pixels of one cell.
    int cell_width = 0;
    int cell_height = 0;
    // The rows of pixels that a picture may take, from the top.
    int area_height = 0;
    friend constexpr bool operator==(PixelLayout, PixelLayout) = default;
};

// The layout of a picture of this size in a text area of pixels over size
// cells, kept out of the bottom spare_rows rows, at a scale whose whole
// cells fit the largest image the terminal takes (0: no limit).
PixelLayout pixel_layout(
    PixelSize pixels, TerminalSize size, int picture_width, int picture_height, int spare_rows, PixelSize largest = {});

// The pixels of the text area that show a rectangle of picture pixels.
Rect scaled_rect(const PixelLayout& layout, int picture_height, Rect picture);

// The index of Frame::dots that a pixel of the text area shows: the picture
// in the layout, index 0 (the background) around it.
std::uint8_t area_pixel(const Frame& frame, const PixelLayout& layout, int x, int y);

// The row of Frame::dots that row y of the text area shows; -1 outside the
// picture, where every pixel is index 0.
int area_source_row(const Frame& frame, const PixelLayout& layout, int y);

// Pixels left..right - 1 of row y of the text area into out, as area_pixel
// gives them: each picture pixel of the row enlarged at once. Consecutive
// area rows of the same area_source_row are the same row.
void area_row(const Frame& frame, const PixelLayout& layout, int y, int left, int right, std::uint8_t* out);

class PixelRenderer : public Renderer {
public:
    // spare_rows: the bottom rows that no picture may reach.
    PixelRenderer(ColourDepth depth, bool text_colours, int spare_rows);

    void draw(const Frame& frame, TerminalSize size, bool anew, std::string& out) final;
    void set_pixel_size(PixelSize pixels) override { m_pixels = pixels; }
    // The largest image the terminal takes (0: no limit): the scale fits it.
    void set_largest_image(PixelSize largest) override { m_largest = largest; }
    const PixelLayout& layout() const { return m_layout; }

protected:
    // The terminal is cleared in the background colour: appends what draws
    // the whole picture.
    virtual void draw_picture(const Frame& frame, std::string& out) = 0;
    // Appends what draws the picture pixels in changed (picture pixels) again.
    virtual void draw_change(const Frame& frame, Rect changed, std::string& out) = 0;
    // Appends what removes the renderer's pictures before the half-block
    // renderer takes over.
    virtual void remove_picture(std::string&) {}

private:
    // The rectangles of picture pixels that differ from those drawn last:
    // one for each band of changed rows that lie close together.
    void find_changes(const Frame& frame);

    HalfBlockRenderer m_blocks;
    int m_spare_rows;
    PixelSize m_pixels {};
    PixelSize m_largest {};
    PixelLayout m_layout {};
    // What the terminal shows, when it shows pixels.
    bool m_pixels_shown = false;
    ShownPicture m_shown;
    // The number of the frame m_shown holds.
    std::uint64_t m_shown_number = 0;
    std::vector<Rgb> m_shown_colours;
    std::vector<Rect> m_changes;
};

} // namespace ormit::platform::terminal
