#pragma once
// The headless back end: keys come from a script given at start, nothing is
// shown, and the keyboard closes when the script runs out.

#include "platform/host.hpp"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace ormit::platform {

// Script syntax: printable characters stand for themselves; \r Return,
// \b Backspace, \e Esc, \t Tab, \n line feed, \\ a backslash, \xHH the
// character with that code, and \{NAME} a key without a character code:
// left, right, up, down, home, end, insert, delete, pageup, pagedown, f1..f12.
// Throws std::invalid_argument with a message on a malformed script.
std::vector<Key> parse_keys(std::string_view script);

class HeadlessFrontend final : public Frontend {
public:
    explicit HeadlessFrontend(std::vector<Key> keys)
        : m_keys(keys.begin(), keys.end())
    {
    }

    StartupDisplay startup_display() const override
    {
        return StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } };
    }
    void present(const Screen&) override {}
    std::optional<Key> wait_key(const Screen&) override;
    void give_back(const Screen&) override {}

private:
    std::deque<Key> m_keys;
};

} // namespace ormit::platform
