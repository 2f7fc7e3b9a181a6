#pragma once
// The one keyboard queue of every back end: the scripted keys of --keys
// first, then what the visitor types, read by the prompt one at a time.
// Typed keys beyond typed_capacity unread ones are lost, as a keyboard
// buffer loses them; scripted keys are never lost.

#include "screen/machine.hpp"

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace ormit::platform {

class KeyQueue {
public:
    // Enough for a whole line of the line editor and its Return.
    static constexpr std::size_t typed_capacity = 256;

    struct Entry {
        Key key {};
        // The keyboard's end-of-input key (Ctrl+D at a terminal).
        bool end_of_input = false;
        // Typed by the visitor, not scripted.
        bool typed = false;
        friend constexpr bool operator==(Entry, Entry) = default;
    };

    KeyQueue() = default;
    explicit KeyQueue(const std::vector<Key>& scripted);

    void type(Key key);
    void type_end_of_input();
    // A key put in on the visitor's behalf (the unattended mode's Return):
    // queued as a scripted one.
    void script(Key key);
    std::optional<Entry> take();
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }

private:
    void push_typed(Entry entry);

    std::deque<Entry> m_entries;
    std::size_t m_scripted = 0; // at the front
};

} // namespace ormit::platform
