// The message ring alone: order and bytes across wrap-arounds, a full ring, the longest message,
// and a producer and a consumer thread at once (run it under ThreadSanitizer as well).
#include "midi/message_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "midi/sysex_assembler.h"

namespace ferd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A message that says where it stands: its length and a count, so that a mix-up shows.
Bytes Numbered(std::size_t length, std::uint32_t number) {
    Bytes message(length);
    for (std::size_t i = 0; i < length; ++i) {
        message[i] = static_cast<std::uint8_t>(number * 7 + i);
    }
    return message;
}

Bytes Take(CMessageRing& ring) {
    const auto front = ring.Front();
    if (!front) {
        return {};
    }
    Bytes message(front->begin(), front->end());
    ring.Pop();
    return message;
}

// Pushes while there is room and takes a few each round, against a plain queue as the model:
// the lengths are chosen so that records end everywhere, wrap marks included.
TEST(MessageRing, KeepsOrderAndBytesAcrossWrapArounds) {
    CMessageRing ring(96);
    std::deque<Bytes> model;
    std::uint32_t next = 0;
    std::size_t taken = 0;
    for (int round = 0; round < 500; ++round) {
        for (;;) {
            const Bytes message = Numbered(1 + (next * 13) % 29, next);
            if (!ring.Push(message)) {
                break;
            }
            model.push_back(message);
            ++next;
        }
        ASSERT_FALSE(model.empty()) << "an empty ring refused a message";
        for (int i = 0; i < 1 + round % 3 && !model.empty(); ++i) {
            ASSERT_EQ(Take(ring), model.front()) << "message " << taken;
            model.pop_front();
            ++taken;
        }
    }
    while (!model.empty()) {
        ASSERT_EQ(Take(ring), model.front());
        model.pop_front();
    }
    EXPECT_FALSE(ring.Front());
    EXPECT_GE(taken, 500u);  // one or more each round: the ring went round hundreds of times
}

TEST(MessageRing, AFullRingRefusesWithoutChangingWhatItHolds) {
    CMessageRing ring(32);  // four records of 4 bytes and their lengths
    for (std::uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(ring.Push(Numbered(4, i)));
    }
    EXPECT_FALSE(ring.Push(Numbered(1, 9)));
    ASSERT_EQ(Take(ring), Numbered(4, 0));
    EXPECT_FALSE(ring.Push(Numbered(5, 9)));  // 5 bytes take the room of 8
    EXPECT_TRUE(ring.Push(Numbered(4, 4)));
    for (std::uint32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(Take(ring), Numbered(4, i));
    }
    EXPECT_FALSE(ring.Front());
    ring.Pop();  // empty: nothing happens
    EXPECT_FALSE(ring.Front());
}

TEST(MessageRing, RefusesEmptyAndOverlongMessages) {
    CMessageRing ring(64);
    EXPECT_FALSE(ring.Push({}));
    EXPECT_FALSE(ring.Push(Bytes(61)));
    EXPECT_TRUE(ring.Push(Bytes(60)));
    EXPECT_EQ(Take(ring).size(), 60u);
}

// Wherever the last message ended, an empty ring takes a message of MaxSureMessage bytes; for
// the port's ring that is at least the longest piece.
TEST(MessageRing, AnEmptyRingTakesTheLongestSureMessageAtEveryOffset) {
    struct Case {
        std::size_t capacity;
        std::size_t longest;
    };
    for (const Case& c : {Case{64, 28}, Case{68, 32}, Case{2 * (kMidiInPieceSize + 4), 8192},
                          Case{128 * 1024, 64 * 1024 - 4}}) {
        SCOPED_TRACE(c.capacity);
        const Bytes longest = Numbered(c.longest, 3);
        const std::size_t step = c.capacity > 1024 ? 4092 : 4;
        // A record takes at least 8 bytes, so the last one ends at 0 or from 8 on.
        for (std::size_t offset = 0; offset < c.capacity; offset += offset == 0 ? 8 : step) {
            CMessageRing ring(c.capacity);
            ASSERT_EQ(CMessageRing::MaxSureMessage(c.capacity), c.longest);
            if (offset != 0) {
                ASSERT_TRUE(ring.Push(Bytes(offset - 4, 1)));  // one record of offset bytes
                ring.Pop();
            }
            ASSERT_TRUE(ring.Push(longest)) << "after " << offset;
            ASSERT_EQ(Take(ring), longest);
            ASSERT_FALSE(ring.Front());
        }
    }
}

TEST(MessageRing, TwoPiecesOfTheLongestSizeFitAFreshRingOfTheirSize) {
    CMessageRing ring(2 * (kMidiInPieceSize + 4));
    const Bytes a = Numbered(kMidiInPieceSize, 1);
    const Bytes b = Numbered(kMidiInPieceSize, 2);
    ASSERT_TRUE(ring.Push(a));
    ASSERT_TRUE(ring.Push(b));
    EXPECT_FALSE(ring.Push(Bytes(1)));
    EXPECT_EQ(Take(ring), a);
    // The next one wraps round to the beginning, behind b.
    ASSERT_TRUE(ring.Push(a));
    EXPECT_EQ(Take(ring), b);
    EXPECT_EQ(Take(ring), a);
}

// One thread pushes, another takes; the producer waits for room itself, as the ring never does.
TEST(MessageRing, AProducerAndAConsumerThreadAgreeOnEveryMessage) {
    constexpr std::uint32_t kMessages = 20000;
    CMessageRing ring(4096);
    std::thread producer([&] {
        for (std::uint32_t i = 0; i < kMessages; ++i) {
            const Bytes message = Numbered(1 + (i * 131) % 700, i);
            while (!ring.Push(message)) {
                std::this_thread::yield();
            }
        }
    });
    std::uint32_t mismatches = 0;
    for (std::uint32_t i = 0; i < kMessages; ++i) {
        std::optional<std::span<const std::uint8_t>> front;
        while (!(front = ring.Front())) {
            std::this_thread::yield();
        }
        const Bytes expected = Numbered(1 + (i * 131) % 700, i);
        mismatches += !std::equal(front->begin(), front->end(), expected.begin(), expected.end());
        ring.Pop();
    }
    producer.join();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_FALSE(ring.Front());
}

}  // namespace
}  // namespace ferd
