/*
 * Turns requests such as "12:a.png" into files when their moment comes. parse_shot checks a
 * request's text, write_due picks the requests whose number equals the pause it is given, with 0
 * standing for the program's end, and write_shot chooses text or PNG by the path's ending. What
 * was written and what failed gathers in two lists of the ShotWriter.
 */
#include "platform/shots.hpp"

#include "platform/files.hpp"

#include <algorithm>
#include <charconv>

namespace ormit::platform {

std::optional<ShotRequest> parse_shot(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon + 1 >= text.size())
        return std::nullopt;
    const std::string_view moment = text.substr(0, colon);
    ShotRequest request { 0, std::string(text.substr(colon + 1)) };
    if (!name_ends_with(request.path, ".png") && !name_ends_with(request.path, ".txt"))
        return std::nullopt;
    if (moment == "end")
        return request;
    const auto [end, error] = std::from_chars(moment.data(), moment.data() + moment.size(), request.pause);
    // The number must fill the whole part before the colon, so "12x:a.png" is refused. So is
    // "0:a.png", because 0 already means the end.
    if (error != std::errc() || end != moment.data() + moment.size() || request.pause < 1)
        return std::nullopt;
    return request;
}

WrittenFile write_shot(const Frame& frame, const Font& font, const std::string& path, ShotPicture picture)
{
    if (name_ends_with(path, ".txt")) {
        write_file(path, text_of(frame, font));
        return WrittenFile { WrittenFile::Kind::Shot, path, frame.text_columns, text_rows,
            WrittenFile::Unit::Characters };
    }
    const auto written_png = [&](const Picture& png) {
        write_png(path, png);
        return WrittenFile { WrittenFile::Kind::Shot, path, png.width, png.height };
    };
    return picture != nullptr ? written_png(picture(frame)) : written_png(frame.dots);
}

bool ShotWriter::sees_pause(long pause) const
{
    return std::any_of(m_requests.begin(), m_requests.end(), [&](const ShotRequest& r) { return r.pause == pause; });
}

void ShotWriter::write_due(const Frame& frame, long pause)
{
    for (const ShotRequest& request : m_requests) {
        if (request.pause != pause)
            continue;
        // Caught for each request, so that one file that cannot be written leaves the other shots
        // of this moment their turn.
        try {
            m_written.push_back(m_palette ? write_shot(in_palette(frame, *m_palette), m_font, request.path, m_picture)
                                          : write_shot(frame, m_font, request.path, m_picture));
        } catch (const PlatformError& error) {
            m_failures.emplace_back(error.what());
        }
    }
}

} // namespace ormit::platform
