#pragma once
// A machine for the core's tests: scripted keys, no display, the real font,
// and a record of what the core asked of it.

#include "platform/font.hpp"
#include "screen/machine.hpp"
#include "screen/screen.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace ormit::testing {

class FakeMachine : public Machine {
public:
    explicit FakeMachine(StartupDisplay startup = {})
        : m_startup(startup)
    {
    }

    void queue(std::string_view keys)
    {
        for (const char c : keys)
            m_keys.push_back(char_key(static_cast<std::uint8_t>(c)));
    }
    void queue(Key key) { m_keys.push_back(key); }

    StartupDisplay startup_display() const override { return m_startup; }
    const Font& font() const override { return platform::cp866_font(); }
    bool can_show(AdapterMode mode) const override
    {
        return is_text_mode(mode) || mode == AdapterMode::Graphics320 || mode == AdapterMode::Graphics320Mono;
    }
    void show(const Screen&, std::uint64_t work_done) override
    {
        work += work_done;
        ++shows;
    }
    Run statement_done(const Screen&, std::uint64_t work_done) override
    {
        work += work_done;
        ++statements;
        return stop_after_statements > 0 && statements >= stop_after_statements ? Run::Stop : Run::On;
    }
    void pause_begins(const Screen& screen, std::uint64_t work_done) override
    {
        work += work_done;
        ++pauses;
        if (on_pause)
            on_pause(screen);
    }
    Run pause_passes(const Screen&, std::uint32_t passes) override
    {
        pause_passes_done += passes;
        return Run::On;
    }
    std::optional<Key> next_key(const Screen& screen, std::uint64_t work_done, KeyRequest request) override
    {
        work += work_done;
        last_request = request;
        if (on_next_key)
            on_next_key(screen);
        if (m_keys.empty())
            return std::nullopt;
        const Key key = m_keys.front();
        m_keys.pop_front();
        return key;
    }
    void program_ending(const Screen& screen, std::uint64_t work_done) override
    {
        work += work_done;
        ++endings;
        if (on_ending)
            on_ending(screen);
    }
    void display_given_back(const Screen&, std::string_view report) override
    {
        given_back = true;
        last_report = std::string(report);
    }

    int shows = 0;
    int statements = 0;
    int pauses = 0;
    long pause_passes_done = 0;
    std::uint64_t work = 0;
    int endings = 0;
    bool given_back = false;
    std::string last_report;
    KeyRequest last_request {};
    // Answer Stop from this statement on (0: never).
    int stop_after_statements = 0;
    // Look at the screen as it stands when a pause begins, a key is awaited
    // or the program ends.
    std::function<void(const Screen&)> on_pause;
    std::function<void(const Screen&)> on_next_key;
    std::function<void(const Screen&)> on_ending;

private:
    StartupDisplay m_startup;
    std::deque<Key> m_keys;
};

// A screen already in the four-colour graphics mode with the demo's colours.
struct GraphicsFixture {
    FakeMachine machine;
    Screen screen { machine };
    GraphicsFixture()
    {
        screen.set_screen_mode(1, 0);
        screen.set_colours(0, 0, {});
    }
};

// The screen's bytes as they stand, to compare before and after.
using ScreenBytes = std::array<std::uint8_t, screen_bytes>;
inline ScreenBytes snapshot(const Screen& screen)
{
    ScreenBytes bytes {};
    std::copy(screen.bytes().begin(), screen.bytes().end(), bytes.begin());
    return bytes;
}

// The number of the failure that body raises, if any.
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

} // namespace ormit::testing
