/*
 * Keeps the unread scripted keys as a prefix of one deque, m_scripted long, so a later scripted
 * key can still pass the typed ones and only typed keys count against the capacity.
 */
#include "platform/key_queue.hpp"

namespace ormit::platform {

KeyQueue::KeyQueue(const std::vector<Key>& scripted)
    : m_scripted(scripted.size())
{
    for (const Key key : scripted)
        m_entries.push_back(Entry { key, false });
}

void KeyQueue::push_typed(Entry entry)
{
    if (m_entries.size() - m_scripted < typed_capacity)
        m_entries.push_back(entry);
}

void KeyQueue::type(Key key) { push_typed(Entry { key, false, true }); }

void KeyQueue::type_end_of_input() { push_typed(Entry { Key {}, true, true }); }

void KeyQueue::script(Key key)
{
    // The end of the prefix: behind earlier scripted keys, ahead of everything typed.
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(m_scripted), Entry { key, false, false });
    ++m_scripted;
}

std::optional<KeyQueue::Entry> KeyQueue::take()
{
    if (m_entries.empty())
        return std::nullopt;
    const Entry entry = m_entries.front();
    m_entries.pop_front();
    if (m_scripted > 0)
        --m_scripted;
    return entry;
}

} // namespace ormit::platform
