// The received queue's bounds: it takes messages until either bound would be passed, refuses the
// rest without taking their bytes, hands them back oldest first, and has room again once popped.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "midi/received_queue.h"

namespace ferd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pushes one message of length bytes filled with fill, by moving it in or by copying its bytes.
bool Push(CReceivedQueue& queue, bool copying, std::size_t length, std::uint8_t fill) {
    // A fresh message for each call, since a push by move empties the vector it is given.
    Bytes message(length, fill);
    if (copying) {
        return queue.TryPush(std::span<const std::uint8_t>(message));
    }
    const bool taken = queue.TryPush(message);
    EXPECT_EQ(message.size(), taken ? 0u : length) << "a refused message stays with the caller";
    return taken;
}

// Each case fills the queue until one bound stops it. Four messages of a quarter of the byte bound
// reach it exactly and must all fit, so only going past the bound is refused.
TEST(ReceivedQueue, TakesMessagesUpToEitherBoundAndHasRoomAgainOncePopped) {
    struct Case {
        const char* name;
        std::size_t length;
        std::size_t fits;
    };
    const Case cases[] = {
        {"the count", 6, kMidiInQueueMessages},
        {"the bytes", 8000, kMidiInQueueBytes / 8000},
        {"the bytes, filled exactly", kMidiInQueueBytes / 4, 4},
    };
    for (const bool copying : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (copying ? ", copied" : ", moved"));
            CReceivedQueue queue;
            std::size_t taken = 0;
            // Allows one push more than should fit: a queue that takes too many ends at fits + 1
            // and fails the check, and one without bounds cannot loop forever.
            while (taken <= c.fits && Push(queue, copying, c.length, 0x11)) {
                ++taken;
            }
            EXPECT_EQ(taken, c.fits);
            EXPECT_FALSE(Push(queue, copying, c.length, 0x22)) << "full";
            // Popping one message must give back both its place in the count and its bytes, so
            // exactly one of the same length fits again.
            EXPECT_EQ(queue.PopFront().size(), c.length);
            EXPECT_TRUE(Push(queue, copying, c.length, 0x33)) << "room for one again";
            EXPECT_FALSE(Push(queue, copying, c.length, 0x44));
        }
    }
}

TEST(ReceivedQueue, AnEmptyQueueTakesAnyOneMessage) {
    CReceivedQueue queue;
    // One byte over the whole bound, yet taken, because the queue is empty; otherwise such a
    // message could never get through. While it waits, even a single byte is refused.
    Bytes huge(kMidiInQueueBytes + 1, 0x55);
    ASSERT_TRUE(queue.TryPush(huge));
    Bytes tiny(1, 0x66);
    EXPECT_FALSE(queue.TryPush(tiny));
    EXPECT_EQ(queue.PopFront().size(), kMidiInQueueBytes + 1);
    // The refusal above left tiny its byte, so the same vector can be pushed again.
    EXPECT_TRUE(queue.TryPush(tiny));
}

TEST(ReceivedQueue, HandsMessagesBackOldestFirstWithTheFrontsBytesInPlace) {
    CReceivedQueue queue;
    EXPECT_FALSE(queue.Front());
    // Popping an empty queue gives an empty message, not an error.
    EXPECT_TRUE(queue.PopFront().empty());
    Bytes first{0xF0, 0x01, 0xF7};
    ASSERT_TRUE(queue.TryPush(first));
    // Kept to compare after 198 appends: a reader may still hold the front's span while new
    // messages come in.
    const std::uint8_t* front = queue.Front()->data();
    for (std::uint8_t i = 2; i < 200; ++i) {
        // The temporary lives only to the end of this statement, so the queue must have copied its
        // bytes by then.
        ASSERT_TRUE(queue.TryPush(std::span<const std::uint8_t>(Bytes{0xF0, i, 0xF7})));
    }
    EXPECT_EQ(queue.Front()->data(), front) << "appends move the front's bytes";
    for (std::uint8_t i = 1; i < 200; ++i) {
        ASSERT_EQ(queue.Front()->size(), 3u);
        EXPECT_EQ((*queue.Front())[1], i);
        EXPECT_EQ(queue.PopFront(), (Bytes{0xF0, i, 0xF7}));
    }
    EXPECT_FALSE(queue.Front());
}

TEST(ReceivedQueue, ClearingFreesTheBytesBoundToo) {
    CReceivedQueue queue;
    // Two halves use up the byte bound, so the second round's pushes fit only if Clear also resets
    // the byte count.
    const Bytes half(kMidiInQueueBytes / 2, 0x77);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(queue.TryPush(std::span<const std::uint8_t>(half)));
        EXPECT_TRUE(queue.TryPush(std::span<const std::uint8_t>(half)));
        queue.Clear();
        EXPECT_FALSE(queue.Front());
    }
}

}  // namespace
}  // namespace ferd
