/*
 * Fills a queue past its typed limit, then empties it, to pin down the order of keys and which
 * ones are dropped.
 */
#include "platform/key_queue.hpp"

#include <gtest/gtest.h>

namespace ormit::platform {
namespace {

TEST(KeyQueueTest, ScriptedKeysComeFirstAndAreNeverLostTypedOnesBeyondTheCapacityAre)
{
    const std::vector<Key> scripted(300, char_key('s'));
    KeyQueue keys(scripted);
    for (std::size_t i = 0; i < KeyQueue::typed_capacity + 10; ++i)
        keys.type(char_key('t'));
    // The queue is already full of typed keys, so the size checked next counts neither the ten
    // surplus keys nor this end of input.
    keys.type_end_of_input();
    EXPECT_EQ(keys.size(), scripted.size() + KeyQueue::typed_capacity);
    for (std::size_t i = 0; i < scripted.size(); ++i)
        ASSERT_EQ(keys.take(), (KeyQueue::Entry { char_key('s'), false, false })) << i;
    // Taking a typed key makes room for one more.
    ASSERT_EQ(keys.take(), (KeyQueue::Entry { char_key('t'), false, true }));
    keys.type_end_of_input();
    for (std::size_t i = 1; i < KeyQueue::typed_capacity; ++i)
        ASSERT_EQ(keys.take(), (KeyQueue::Entry { char_key('t'), false, true })) << i;
    // Only the second end of input was queued.
    EXPECT_EQ(keys.take(), (KeyQueue::Entry { Key {}, true, true }));
    EXPECT_EQ(keys.take(), std::nullopt);
    EXPECT_TRUE(keys.empty());
}

} // namespace
} // namespace ormit::platform
