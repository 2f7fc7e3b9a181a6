#pragma once
// Pictures of the screen at chosen moments: when counted empty loop N begins,
// or when the program ends. A name ending in .png gets a PNG, one ending in
// .txt the text rows.

#include "platform/host.hpp"

#include <string>
#include <vector>

namespace ormit::platform {

struct ShotRequest {
    long pause = 0; // 0: at the end of the program
    std::string path;
};

// "N:FILE" or "end:FILE"; no value when the text is not of that form.
std::optional<ShotRequest> parse_shot(std::string_view text);

class ShotWriter final : public Watcher {
public:
    explicit ShotWriter(std::vector<ShotRequest> requests)
        : m_requests(std::move(requests))
    {
    }

    void pause_begins(const Screen& screen, long pause, EmulatedUs) override;
    void program_ends(const Screen& screen, EmulatedUs) override;

    // The messages of the writes that failed.
    const std::vector<std::string>& failures() const { return m_failures; }

private:
    void take(const Screen& screen, long pause);

    std::vector<ShotRequest> m_requests;
    std::vector<std::string> m_failures;
};

void write_shot(const Screen& screen, const std::string& path);

} // namespace ormit::platform
