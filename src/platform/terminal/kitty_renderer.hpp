#pragma once
// The picture through the kitty graphics protocol: one image of RGB pixels
// under one id, placed at its pixel place (a cell and an offset within it),
// sent base64 in chunks of at most 4096 bytes, compressed (a zlib stream)
// where the build can: runs of a colour and rows repeated, as the picture is
// enlarged. An update replaces the changed rectangles of the image in
// place; a full draw sends the image anew under the same id.

#include "platform/terminal/pixel_renderer.hpp"

#include <memory>
#include <string_view>

namespace ormit::platform::terminal {

// The id of the picture's image.
constexpr int kitty_image_id = 1701;
// Base64 bytes in one escape sequence at most.
constexpr std::size_t kitty_chunk = 4096;

// The bytes in base64 (with padding), appended.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);

class KittyRenderer final : public PixelRenderer {
public:
    KittyRenderer(ColourDepth depth, bool text_colours);
    ~KittyRenderer() override;
    KittyRenderer(const KittyRenderer&) = delete;
    KittyRenderer& operator=(const KittyRenderer&) = delete;

    // Deletes the image with its data.
    std::string_view give_back_bytes() const override;

private:
    void draw_picture(const Frame& frame, std::string& out) override;
    void draw_change(const Frame& frame, Rect changed, std::string& out) override;
    void remove_picture(std::string& out) override;
    // The RGB pixels of an area rectangle, compressed where the build can,
    // in base64 in m_base64; the keys that say how they are packed.
    std::string_view pack(const Frame& frame, Rect area);
    // Appends the commands of the edit of a rectangle of the picture: one,
    // or halves where its pixels take more than one chunk.
    void edit(const Frame& frame, Rect area, std::string& out);
    // Appends the command, in chunks, with the pixels in m_base64.
    void send(std::string_view keys, std::string& out);

    std::vector<std::uint8_t> m_rgb;
    std::vector<std::uint8_t> m_indices; // one row of the area

    // The compressor's state, kept from picture to picture (made anew for
    // each, it would take and give back a quarter of a megabyte every time).
    struct Deflater;
    std::unique_ptr<Deflater> m_deflater;
    std::vector<std::uint8_t> m_packed;
    std::string m_base64;
};

} // namespace ormit::platform::terminal
