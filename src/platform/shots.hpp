#pragma once
// Pictures of the screen at chosen moments: when counted empty loop N begins,
// or when the program ends. A name ending in .png gets a PNG of the dots, one
// ending in .txt the text rows.

#include "platform/frontend.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ormit::platform {

struct ShotRequest {
    long pause = 0; // 0: at the end of the program
    std::string path;
};

// "N:FILE" or "end:FILE"; no value when the text is not of that form.
std::optional<ShotRequest> parse_shot(std::string_view text);

// The picture a PNG shot holds; none: the frame's dots as they are.
using ShotPicture = Picture (*)(const Frame&);

// Writes the frame as the path's ending says and returns what the file
// holds; throws PlatformError.
WrittenFile write_shot(const Frame& frame, const Font& font, const std::string& path, ShotPicture picture = nullptr);

class ShotWriter final : public Watcher {
public:
    // palette: the colours of the files; no value: the frame's.
    ShotWriter(std::vector<ShotRequest> requests, const Font& font, ShotPicture picture = nullptr,
        std::optional<Palette> palette = {})
        : m_requests(std::move(requests))
        , m_font(font)
        , m_picture(picture)
        , m_palette(palette)
    {
    }

    void pause_begins(const Frame& frame, long pause, EmulatedUs) override { write_due(frame, pause); }
    void program_ends(const Frame& frame, EmulatedUs) override { write_due(frame, 0); }
    bool sees_every_present() const override { return false; }
    bool sees_pause(long pause) const override;
    std::vector<std::string> failures() const override { return m_failures; }
    std::vector<WrittenFile> files_written() const override { return m_written; }

private:
    void write_due(const Frame& frame, long pause);

    std::vector<ShotRequest> m_requests;
    const Font& m_font;
    ShotPicture m_picture;
    std::optional<Palette> m_palette;
    std::vector<std::string> m_failures;
    std::vector<WrittenFile> m_written;
};

} // namespace ormit::platform
