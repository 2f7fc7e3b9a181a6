#pragma once
// A platform for tests: scripted keys, no display, and a record of what the
// core asked of it.

#include "platform/picture.hpp"
#include "platform/platform.hpp"
#include "screen/screen.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace ormit::testing {

class FakePlatform : public platform::Platform {
public:
    explicit FakePlatform(platform::StartupDisplay startup = {})
        : m_startup(startup)
    {
    }

    void queue(std::string_view keys)
    {
        for (const char c : keys)
            m_keys.push_back(platform::char_key(static_cast<std::uint8_t>(c)));
    }
    void queue(platform::Key key) { m_keys.push_back(key); }

    platform::StartupDisplay startup_display() const override { return m_startup; }
    const platform::Font& font() const override { return platform::cp866_font(); }
    bool can_show(platform::AdapterMode mode) const override
    {
        return platform::is_text_mode(mode) || mode == platform::AdapterMode::Graphics320
            || mode == platform::AdapterMode::Graphics320Mono;
    }
    void show(Screen&) override { ++shows; }
    void statement_done(Screen& screen) override
    {
        work += screen.take_work();
        ++statements;
    }
    void pause_begins(Screen&) override { ++pauses; }
    void pause_pass(Screen&) override { ++pause_passes; }
    std::optional<platform::Key> next_key(Screen& screen) override
    {
        if (on_next_key)
            on_next_key(screen);
        if (m_keys.empty())
            return std::nullopt;
        const platform::Key key = m_keys.front();
        m_keys.pop_front();
        return key;
    }
    void program_ending(Screen& screen) override
    {
        ++endings;
        if (on_ending)
            on_ending(screen);
    }
    void display_given_back(Screen&, std::string_view report) override
    {
        given_back = true;
        last_report = std::string(report);
    }

    int shows = 0;
    int statements = 0;
    int pauses = 0;
    long pause_passes = 0;
    std::uint64_t work = 0;
    int endings = 0;
    bool given_back = false;
    std::string last_report;
    // Look at the screen as it stands when a key is awaited or the program
    // ends.
    std::function<void(Screen&)> on_next_key;
    std::function<void(Screen&)> on_ending;

private:
    platform::StartupDisplay m_startup;
    std::deque<platform::Key> m_keys;
};

// A screen already in the four-colour graphics mode with the demo's colours.
struct GraphicsFixture {
    FakePlatform platform;
    Screen screen { platform };
    GraphicsFixture()
    {
        screen.set_screen_mode(1, 0);
        screen.set_colours(0, 0, {});
    }
};

// The number of the failure that body raises, if any.
// The screen's bytes as they stand, to compare before and after.
using ScreenBytes = std::array<std::uint8_t, screen_bytes>;
inline ScreenBytes snapshot(const Screen& screen)
{
    ScreenBytes bytes {};
    std::copy(screen.bytes().begin(), screen.bytes().end(), bytes.begin());
    return bytes;
}

template<class Body> std::optional<ErrorNumber> error_of(Body&& body)
{
    try {
        body();
    } catch (const Failure& failure) {
        return failure.number();
    }
    return std::nullopt;
}

// The exit status of the end of the program that body reaches, if any.
template<class Body> std::optional<int> end_status_of(Body&& body)
{
    try {
        body();
    } catch (const ProgramEnd& end) {
        return end.exit_status;
    }
    return std::nullopt;
}

// Text row 1..25 as shown, trailing blanks cut; on the graphics screen a cell
// that is not one glyph in the text colour reads as U+2592.
inline std::string screen_row(const Screen& screen, int row)
{
    std::istringstream rows(platform::text_of(screen));
    std::string line;
    for (int i = 0; i < row; ++i)
        std::getline(rows, line);
    return line;
}

} // namespace ormit::testing
