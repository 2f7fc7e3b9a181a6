// Frame -> indices of the area's pixels (the picture's 0..3) -> libsixel,
// with the palette of the frame's four colours as the dither's own, so that
// nothing is quantized -> DCS ... ST after a jump to the first cell.

#include "platform/terminal/sixel_renderer.hpp"

#include "platform/terminal/escapes.hpp"

#include <algorithm>
#include <charconv>

#include <sixel.h>

namespace ormit::platform::terminal {

namespace {

constexpr int registers = 4;
// The rows of one line of sixels; the encoder takes no image of fewer.
constexpr int band = 6;

// priv is the address of Encoder::target, not of a string. One output object can thus fill a
// different string at each draw. The encoder expects the number of bytes taken in return.
extern "C" int append_output(char* data, int size, void* priv)
{
    (*static_cast<std::string**>(priv))->append(data, static_cast<std::size_t>(size));
    return size;
}

} // namespace

// The libsixel objects are made at the first draw and reused, then released here by dropping their
// references.
struct SixelRenderer::Encoder {
    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    std::string* target = nullptr;
    int largest_width = 0;
    int largest_height = 0;
    ~Encoder()
    {
        if (output != nullptr)
            sixel_output_unref(output);
        if (dither != nullptr)
            sixel_dither_unref(dither);
    }
};

// The 1 keeps the bottom row free, as a terminal may scroll after a sixel image that reaches its
// last row.
SixelRenderer::SixelRenderer(ColourDepth depth, bool text_colours)
    : PixelRenderer(depth, text_colours, 1)
    , m_encoder(std::make_unique<Encoder>())
{
}

// Defined here because the unique_ptr needs the complete Encoder to delete it.
SixelRenderer::~SixelRenderer() = default;

void SixelRenderer::set_largest_image(PixelSize largest)
{
    PixelRenderer::set_largest_image(largest);
    m_encoder->largest_width = largest.width;
    m_encoder->largest_height = largest.height;
}

void SixelRenderer::draw_picture(const Frame& frame, std::string& out)
{
    const PixelLayout& at = layout();
    draw_cells(frame, Rect { at.left, at.top, at.width, at.height }, out);
}

void SixelRenderer::draw_change(const Frame& frame, Rect changed, std::string& out)
{
    draw_cells(frame, scaled_rect(layout(), frame.dots.height, changed), out);
}

void SixelRenderer::draw_cells(const Frame& frame, Rect area, std::string& out)
{
    const PixelLayout& at = layout();
    const int first_column = area.x / at.cell_width;
    int first_row = area.y / at.cell_height;
    const int left = first_column * at.cell_width;
    int top = first_row * at.cell_height;
    int width = (area.right() + at.cell_width - 1) / at.cell_width * at.cell_width - left;
    int height = (area.bottom() + at.cell_height - 1) / at.cell_height * at.cell_height - top;
    if (height < band) {
        // Cells lower than a band: as many more as make one, upwards where
        // the bottom has no room.
        const int rows = (band + at.cell_height - 1) / at.cell_height;
        first_row = std::max(0, std::min(first_row, at.area_height / at.cell_height - rows));
        top = first_row * at.cell_height;
        height = std::min(rows * at.cell_height, at.area_height - top);
    }
    if (m_encoder->largest_width > 0)
        width = std::min(width, m_encoder->largest_width);
    if (m_encoder->largest_height > 0)
        height = std::min(height, m_encoder->largest_height);
    if (width <= 0 || height <= 0)
        return;
    m_pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // A row of the picture is enlarged once, then repeated.
    const auto row_size = static_cast<std::size_t>(width);
    int source_before = -2;
    for (int y = top; y < top + height; ++y) {
        std::uint8_t* row = &m_pixels[static_cast<std::size_t>(y - top) * row_size];
        const int source = area_source_row(frame, at, y);
        if (source == source_before)
            std::copy_n(row - row_size, row_size, row);
        else
            area_row(frame, at, y, left, left + width, row);
        source_before = source;
    }
    Encoder& encoder = *m_encoder;
    if (encoder.dither == nullptr && sixel_dither_new(&encoder.dither, registers, nullptr) != SIXEL_OK)
        return;
    std::array<unsigned char, registers * 3> palette {};
    for (std::size_t colour = 0; colour < registers; ++colour) {
        const Rgb rgb = colour < frame.dots.palette.size() ? frame.dots.palette[colour] : Rgb {};
        palette[colour * 3] = rgb.r;
        palette[colour * 3 + 1] = rgb.g;
        palette[colour * 3 + 2] = rgb.b;
    }
    sixel_dither_set_palette(encoder.dither, palette.data());
    sixel_dither_set_pixelformat(encoder.dither, SIXEL_PIXELFORMAT_PAL8);
    if (encoder.output == nullptr) {
        if (sixel_output_new(&encoder.output, append_output, &encoder.target, nullptr) != SIXEL_OK)
            return;
        sixel_output_set_8bit_availability(encoder.output, 0);
    }
    out += escapes.csi;
    append_number(out, first_row + 1);
    out += escapes.separator;
    append_number(out, first_column + 1);
    out += escapes.move_to_final;
    // Straight into out, which keeps its room from frame to frame.
    encoder.target = &out;
    sixel_encode(m_pixels.data(), width, height, 0, encoder.dither, encoder.output);
}

} // namespace ormit::platform::terminal
