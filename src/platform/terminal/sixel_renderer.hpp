#pragma once
// The picture as sixel images, encoded by libsixel with four colour
// registers (the picture's four colours). Sixels start at a cell, so what is
// drawn is the rectangle of whole cells around the picture, or around the
// part that changed, border pixels included; the bottom row stays free so
// that no image makes the terminal scroll.

#include "platform/terminal/pixel_renderer.hpp"

#include <memory>

namespace ormit::platform::terminal {

class SixelRenderer final : public PixelRenderer {
public:
    SixelRenderer(ColourDepth depth, bool text_colours);
    ~SixelRenderer() override;
    SixelRenderer(const SixelRenderer&) = delete;
    SixelRenderer& operator=(const SixelRenderer&) = delete;

    // The largest image the terminal takes, when it says (0: no limit): the
    // scale fits it, and no image sent is larger.
    void set_largest_image(PixelSize largest) override;

private:
    void draw_picture(const Frame& frame, std::string& out) override;
    void draw_change(const Frame& frame, Rect changed, std::string& out) override;
    // Appends the cells that hold the area rectangle as one sixel image.
    void draw_cells(const Frame& frame, Rect area, std::string& out);

    struct Encoder;
    std::unique_ptr<Encoder> m_encoder;
    std::vector<std::uint8_t> m_pixels;
};

} // namespace ormit::platform::terminal
