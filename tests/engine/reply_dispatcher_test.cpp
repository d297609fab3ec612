// The reply dispatcher's decision table, its read-reply steps, and messages of every wrong length:
// what is sent back, the response code, the signal, and the read-back store.
#include <gtest/gtest.h>

#include <utility>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_limits.h"
#include "tests/support/fake_host.h"
#include "tests/support/virtual_clock.h"

namespace ferd {
namespace {

using test::Bytes;
using test::CFakeHost;
using test::CVirtualClock;
using test::Hex;
using test::ToHex;

// Feeds raw messages through the fake host into ProcessReplies and checks the effects a message
// can have: an answer sent back, a new response code, the reply signal, and bytes added to the
// read-back store. The fixture starts with model byte 6E and a marker response, so a dropped
// message can be told from a status 0. Response, signal, sent list and read-back count outlive a
// dispatch, so the table tests reset what they check before each row. Time is virtual and moves
// when a test pauses, which makes the rationing of answers exact.
constexpr std::int32_t kUntouched = 42;  // a response no message of these tests produces
// Offsets the tests below alter: 5 and 6 are checked header bytes, 9 and 10 the data count with
// the low seven bits first, 11 the extra byte of the data group, 12 to 15 the data, 16 to 20 the
// checksum, 21 the end mark.
constexpr const char* kAbcdReply =
    "F0 52 00 6E 60 04 30 00 00 04 00 00 61 62 63 64 6E 65 74 13 01 F7";
constexpr const char* kAck = "F0 52 00 6E 00 00 F7";
constexpr const char* kStatus1 = "F0 52 00 6E 00 01 F7";

// Builds a well-formed read reply around the data. The buffer is allocated at the computed size
// first, then cut to the length the builder reports.
Bytes ReadReply(const Bytes& data, std::uint8_t model = 0x6E) {
    Bytes out(ReadReplyMessageSize(data.size()));
    out.resize(BuildReadReply(out, model, data));
    return out;
}

class ReplyDispatcherTest : public ::testing::Test {
protected:
    // Without the 6E in the slot the model byte would be 00, and the messages below that carry 6E
    // would be dropped as another model's.
    void SetUp() override {
        engine.State().SetDeviceCodeSlot({0x6E, 0x00, 0x00, 0x00});
        engine.State().SetResponse(kUntouched);
    }

    // Queues each message in a buffer of exactly its size, so that ASan sees any read past it.
    void Dispatch(const std::vector<Bytes>& messages) {
        for (const Bytes& message : messages) {
            host.Receive(Bytes(message.begin(), message.end()));
        }
        engine.ProcessReplies();
        // One call must empty the queue, including messages that are dropped and those that arrive
        // while it runs.
        EXPECT_EQ(host.Queued(), 0u);
    }
    void Dispatch(const Bytes& message) { Dispatch(std::vector<Bytes>{message}); }

    // Lets the device's requests be answered again at once: answers are rationed (a flood goes
    // unanswered), and the tables below answer hundreds of requests.
    void Rest() { clock.Pause(std::chrono::seconds{1}); }

    // Consumes the pending signal, if any.
    bool Signalled() {
        return engine.State().ReplyEvent().WaitFor(std::chrono::milliseconds{0}) ==
               WaitResult::Signalled;
    }

    std::vector<std::string> SentHex() const {
        std::vector<std::string> sent;
        for (const Bytes& message : host.Sent()) {
            sent.push_back(ToHex(message));
        }
        return sent;
    }

    // Copies bytes out of the store without regard to the read-back count, so a test can also look
    // at what lies behind it. The range must lie within the store, because subspan does not check
    // it.
    Bytes ReadBack(std::size_t from, std::size_t count) const {
        const auto area = std::as_const(engine).State().ReadBackArea().subspan(from, count);
        return Bytes(area.begin(), area.end());
    }

    CFakeHost host;
    CVirtualClock clock;
    // Declared after the host and the clock because it is constructed from them.
    CUpdateEngine engine{host, clock};
};

struct DecisionCase {
    const char* name;
    const char* message;
    const char* sent;  // "" when nothing is sent
    // kUntouched here means that the message must leave the response alone.
    std::int32_t response;
    bool signal;
};

// One row per line of the decision table; byte 2 of each message is varied by the test.
const DecisionCase kDecisionCases[] = {
    {"status 0", "F0 52 00 6E 00 00 F7", "", 0, true},
    {"status 11", "F0 52 00 6E 00 0B F7", "", 11, true},
    {"status 7", "F0 52 00 6E 00 07 F7", "", 7, true},
    {"status 1", "F0 52 00 6E 00 01 F7", "", 1, true},
    {"status without F7", "F0 52 00 6E 00 0B", "", 11, true},
    {"another model byte", "F0 52 00 6D 00 00 F7", "", kUntouched, false},
    {"model 00 while ours is 6E", "F0 52 00 00 02 F7", "", kUntouched, false},
    {"command 01", "F0 52 00 6E 01 F7", kAck, kUntouched, false},
    {"command 04", "F0 52 00 6E 04 F7", kAck, kUntouched, false},
    {"command 05", "F0 52 00 6E 05 F7", kAck, kUntouched, false},
    {"ok reply", "F0 52 00 6E 02 F7", "", 0, true},
    {"ok reply, bytes after 4 ignored", "F0 52 00 6E 02 7F 7F 7F", "", 0, true},
    {"ok reply of five bytes", "F0 52 00 6E 02", "", 0, true},
    {"command 03", "F0 52 00 6E 03 F7", "", kUntouched, false},
    {"command 07", "F0 52 00 6E 07 F7", kStatus1, kUntouched, false},
    {"command 06", "F0 52 00 6E 06 F7", kStatus1, kUntouched, false},
    {"command 5F", "F0 52 00 6E 5F F7", kStatus1, kUntouched, false},
    {"command 61", "F0 52 00 6E 61 F7", kStatus1, kUntouched, false},
    {"command 0A", "F0 52 00 6E 0A 00 00 00 00 00 F7", kStatus1, kUntouched, false},
    {"command FF", "F0 52 00 6E FF F7", kStatus1, kUntouched, false},
    {"universal, not general information", "F0 7E 00 07 01 F7", "", kUntouched, false},
    {"identity request", "F0 7E 7F 06 01 F7", "F0 7E 00 06 02 52 00 00 00 00 31 30 30 30 F7",
     kUntouched, false},
    {"general information 03", "F0 7E 00 06 03 F7", kStatus1, kUntouched, false},
    {"identity reply", "F0 7E 00 06 02 52 6E 00 00 00 01 00 00 00 F7", "", 0, true},
    {"other family", "F0 41 00 6E 02 F7", "", kUntouched, false},
    {"real-time universal", "F0 7F 00 06 01 F7", "", kUntouched, false},
    {"starts with F7", "F7 52 00 6E 00 00 F7", "", kUntouched, false},
    {"starts with a note on", "90 52 00 6E 02 F7", "", kUntouched, false},
    {"starts with 00", "00 7E 00 06 01 F7", "", kUntouched, false},
    {"empty", "", "", kUntouched, false},
};

TEST_F(ReplyDispatcherTest, DecisionTableWithAnyByte2) {
    for (const DecisionCase& c : kDecisionCases) {
        // F7 is also the end mark; standing in byte 2 it must not cut the message short.
        for (const std::uint8_t byte2 :
             std::initializer_list<std::uint8_t>{0x00, 0x05, 0x7F, 0xF7}) {
            SCOPED_TRACE(std::string(c.name) + ", byte 2 = " + std::to_string(byte2));
            Bytes message = Hex(c.message);
            // The row with the empty message has no byte 2 to vary.
            if (message.size() > 2) {
                message[2] = byte2;
            }
            host.ClearSent();
            // Response and signal would otherwise carry over from the row before, and a dropped
            // message would seem to have produced them.
            engine.State().SetResponse(kUntouched);
            (void)Signalled();
            Rest();

            Dispatch(message);
            // An empty text stands for an empty list; a list holding one empty string would demand
            // that an empty message be sent.
            const std::vector<std::string> expectedSent = std::string(c.sent).empty()
                                                              ? std::vector<std::string>{}
                                                              : std::vector<std::string>{c.sent};
            EXPECT_EQ(SentHex(), expectedSent);
            // For the row with status 11, byte 4 is 00, which marks a status, and byte 5 is 0B, so
            // the response becomes 11.
            EXPECT_EQ(engine.State().Response(), c.response);
            EXPECT_EQ(Signalled(), c.signal);
            // No row is a read reply, so the store must stay empty throughout.
            EXPECT_EQ(engine.State().ReadBackCount(), 0);
        }
    }
}

// The first answer has zeros in bytes 6 to 9 although SetUp already put 6E in the slot: the code
// given in answers is kept apart from the slot and changes only through SetIdentityAnswerCode
// here.
TEST_F(ReplyDispatcherTest, IdentityAnswerCarriesTheAcceptedCode) {
    Dispatch(Hex("F0 7E 00 06 01 F7"));
    engine.State().SetIdentityAnswerCode({0x6E, 0x00, 0x00, 0x00});
    Dispatch(Hex("F0 7E 00 06 01 F7"));
    EXPECT_EQ(SentHex(),
              (std::vector<std::string>{"F0 7E 00 06 02 52 00 00 00 00 31 30 30 30 F7",
                                        "F0 7E 00 06 02 52 6E 00 00 00 31 30 30 30 F7"}));
    EXPECT_FALSE(Signalled());
}

// Bytes 6 to 9 of the reply, 6D 01 02 03, become the last device code. The reply also counts as a
// success and wakes the worker.
TEST_F(ReplyDispatcherTest, IdentityReplyWritesTheDeviceCode) {
    Dispatch(Hex("F0 7E 00 06 02 52 6D 01 02 03 01 00 00 00 F7"));
    EXPECT_EQ(engine.State().LastDeviceCode(), (DeviceCode{0x6D, 0x01, 0x02, 0x03}));
    EXPECT_EQ(engine.State().Response(), kResponseOk);
    EXPECT_TRUE(Signalled());
    // The slot, and with it the model byte, is the worker's to change.
    EXPECT_EQ(engine.State().ModelByte(), 0x6E);
}

// With an empty slot the model byte is 00, so the message for 6E is dropped and the one for 00 is
// acknowledged. The acknowledgement carries 00 as well.
TEST_F(ReplyDispatcherTest, ModelByteZeroBeforeAnyDeviceCheck) {
    engine.State().SetDeviceCodeSlot({0, 0, 0, 0});
    Dispatch({Hex("F0 52 00 6E 02 F7"), Hex("F0 52 00 00 01 F7")});
    EXPECT_EQ(SentHex(), std::vector<std::string>{"F0 52 00 00 00 00 F7"});
    EXPECT_EQ(engine.State().Response(), kUntouched);
    EXPECT_FALSE(Signalled());
}

// The later status replaces the earlier one, so a worker that wakes after both sees 7 and not 0.
// The two signals merge into one, and the second wait therefore runs out.
TEST_F(ReplyDispatcherTest, QueueIsDrainedInOrderAndSignalsDoNotAddUp) {
    Dispatch({Hex("F0 52 00 6E 00 00 F7"), Hex("F0 52 00 6E 00 07 F7")});
    EXPECT_EQ(engine.State().Response(), 7);
    EXPECT_EQ(clock.WaitForEvent(engine.State().ReplyEvent(), std::chrono::milliseconds{60000}),
              WaitResult::Signalled);
    // The clock has not moved, so the wait of a minute ended on the pending signal and not on its
    // time-out.
    EXPECT_EQ(clock.Now().count(), 0);
    EXPECT_EQ(clock.WaitForEvent(engine.State().ReplyEvent(), std::chrono::milliseconds{1000}),
              WaitResult::TimedOut);
}

TEST_F(ReplyDispatcherTest, MessageArrivingDuringTheCallIsHandledInIt) {
    bool once = false;
    // The hook fires while the acknowledgement is being sent, that is, inside ProcessReplies. The
    // status 9 it queues must be handled before that call returns, or the empty-queue check in
    // Dispatch fails.
    host.onSend = [&](const Bytes&) {
        if (!once) {
            once = true;
            host.Receive(Hex("F0 52 00 6E 00 09 F7"));
        }
    };
    Dispatch(Hex("F0 52 00 6E 01 F7"));
    EXPECT_EQ(engine.State().Response(), 9);
    EXPECT_TRUE(Signalled());
}

struct ReadReplyCase {
    const char* name;
    Bytes message;
    std::int32_t response;
    std::int32_t count;
};

// Works on its own copy, so the original can serve for further cases. An offset past the end
// throws instead of writing outside the message.
Bytes Changed(Bytes message, std::size_t offset, std::uint8_t value) {
    message.at(offset) = value;
    return message;
}

TEST_F(ReplyDispatcherTest, ReadReplySteps) {
    const Bytes abcd = Hex(kAbcdReply);
    // The checksum covers the data: altering either one alone fails the read. 16383 is the largest
    // count two groups of seven bits can hold, 127 + 127 * 128.
    const ReadReplyCase cases[] = {
        {"abcd", abcd, kResponseOk, 4},
        {"any bytes 2, 7, 8 and end", Changed(Changed(Changed(abcd, 7, 0x55), 8, 0x7F), 21, 0x00),
         kResponseOk, 4},
        {"checksum septet changed", Changed(abcd, 17, 0x66), kResponseReadFailed, 0},
        {"data byte changed", Changed(abcd, 12, 0x62), kResponseReadFailed, 0},
        {"byte 5 is 05", Changed(abcd, 5, 0x05), kUntouched, 0},
        {"byte 6 is 31", Changed(abcd, 6, 0x31), kResponseReadFailed, 0},
        {"empty read", ReadReply({}), kResponseOk, 0},
        {"largest read", ReadReply(Bytes(16383, 0xA5)), kResponseOk, 16383},
    };
    for (const ReadReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Valid replies append, so without this the counts of earlier rows would add up.
        engine.State().ResetReadBackCount();
        engine.State().SetResponse(kUntouched);
        Dispatch(c.message);
        EXPECT_EQ(engine.State().Response(), c.response);
        EXPECT_EQ(engine.State().ReadBackCount(), c.count);
        // The signal comes even in the row where byte 5 is 05, which leaves the response as it
        // was. A waiter is woken by it all the same.
        EXPECT_TRUE(Signalled());
        EXPECT_TRUE(host.Sent().empty());
    }
}

// The data is unpacked into the store before the checksum is compared, so a failed reply leaves
// its bytes there. Only the count tells which bytes are valid; here it stays 0 while abcd can
// still be read.
TEST_F(ReplyDispatcherTest, FailedChecksumLeavesTheBytesBeyondTheCount) {
    Dispatch(Changed(Hex(kAbcdReply), 17, 0x66));
    EXPECT_EQ(engine.State().ReadBackCount(), 0);
    EXPECT_EQ(ReadBack(0, 4), (Bytes{'a', 'b', 'c', 'd'}));
}

TEST_F(ReplyDispatcherTest, ValidReadRepliesAppend) {
    Dispatch({Hex(kAbcdReply), ReadReply({'w', 'x', 'y', 'z'})});
    EXPECT_EQ(engine.State().ReadBackCount(), 8);
    // The second reply starts at offset 4, where the count stood after the first.
    EXPECT_EQ(ReadBack(0, 8), (Bytes{'a', 'b', 'c', 'd', 'w', 'x', 'y', 'z'}));
    // A failed one after them is unpacked behind the count and leaves it alone.
    Dispatch(Changed(Hex(kAbcdReply), 12, 0x00));
    EXPECT_EQ(engine.State().ReadBackCount(), 8);
    // The altered data byte 00 landed at offset 8, right behind the valid bytes, where the next
    // reply will overwrite it.
    EXPECT_EQ(ReadBack(8, 1), Bytes{0x00});
}

// Every prefix of each message: nothing read past its end, and either the whole outcome (once
// all the bytes its row examines are there) or a drop; a read reply too short for its header
// or its data is a failed read.
struct TruncationCase {
    const char* name;
    Bytes message;
    std::size_t examined;  // bytes needed for the outcome of the whole message
    std::int32_t response;
    bool signal;
    // Whether the whole message draws an answer; a cut one must not.
    bool sends;
};

TEST_F(ReplyDispatcherTest, TruncatedMessagesOfEveryKind) {
    const TruncationCase cases[] = {
        {"status reply", Hex("F0 52 00 6E 00 07 F7"), 6, 7, true, false},
        {"ok reply", Hex("F0 52 00 6E 02 F7"), 5, 0, true, false},
        {"command 01", Hex("F0 52 00 6E 01 F7"), 5, kUntouched, false, true},
        {"command 07", Hex("F0 52 00 6E 07 F7"), 5, kUntouched, false, true},
        {"identity request", Hex("F0 7E 00 06 01 F7"), 5, kUntouched, false, true},
        {"general information 03", Hex("F0 7E 00 06 03 F7"), 5, kUntouched, false, true},
        {"identity reply", Hex("F0 7E 00 06 02 52 6E 00 00 00 01 00 00 00 F7"), 10, 0, true, false},
        {"read reply", Hex(kAbcdReply), 21, 0, true, false},
    };
    for (const TruncationCase& c : cases) {
        // Runs up to and including the full size, so the uncut message is checked by the same
        // rules.
        for (std::size_t length = 0; length <= c.message.size(); ++length) {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(length));
            host.ClearSent();
            engine.State().ResetReadBackCount();
            engine.State().SetResponse(kUntouched);
            (void)Signalled();
            Rest();

            // The copy is exactly as long as the cut, which lets a memory checker notice a read
            // past its end.
            Dispatch(Bytes(c.message.begin(), c.message.begin() + static_cast<long>(length)));
            // The end mark is not needed: the status reply takes effect from 6 of its 7 bytes, the
            // read reply from 21 of its 22.
            const bool whole = length >= c.examined;
            // Six bytes are enough to recognise a read reply. Cut to between 6 and 20 bytes it
            // must report a failed read, so that the worker does not wait in vain; cut shorter it
            // is dropped.
            const bool readHeader = std::string(c.name) == "read reply" && length >= 6;
            if (whole) {
                EXPECT_EQ(engine.State().Response(), c.response);
                EXPECT_EQ(Signalled(), c.signal);
                EXPECT_EQ(host.Sent().size(), c.sends ? 1u : 0u);
            } else if (readHeader) {
                EXPECT_EQ(engine.State().Response(), kResponseReadFailed);
                EXPECT_TRUE(Signalled());
                EXPECT_EQ(engine.State().ReadBackCount(), 0);
            } else {
                EXPECT_EQ(engine.State().Response(), kUntouched);
                EXPECT_FALSE(Signalled());
                EXPECT_TRUE(host.Sent().empty());
            }
        }
    }
}

// The declared count is held against the bytes present before anything is added. With the low
// seven bits first, 04 01 at offsets 9 and 10 means 4 + 1 * 128 = 132, while the message still
// carries 4 data bytes.
TEST_F(ReplyDispatcherTest, ReadReplyDeclaringMoreThanItCarries) {
    const Bytes abcd = Hex(kAbcdReply);
    const Bytes cases[] = {
        Changed(abcd, 9, 0x05),                     // n = 5: one byte more than sent
        Changed(Changed(abcd, 9, 0x7F), 10, 0x7F),  // n = 16383
        Changed(abcd, 10, 0x01),                    // n = 132
    };
    for (const Bytes& message : cases) {
        SCOPED_TRACE(ToHex(message));
        engine.State().SetResponse(kUntouched);
        Dispatch(message);
        EXPECT_EQ(engine.State().Response(), kResponseReadFailed);
        EXPECT_TRUE(Signalled());
        EXPECT_EQ(engine.State().ReadBackCount(), 0);
    }
}

TEST_F(ReplyDispatcherTest, ReadBackStoreFillsToItsEndAndNoFurther) {
    constexpr std::size_t kChunk = 16383;
    Bytes data(kChunk);
    std::size_t filled = 0;
    std::uint8_t seed = 0;
    // Stops with less than one chunk of room, so a reply of room + 1 bytes, at most 16383, can
    // still be built below.
    while (kReadBackSize - filled >= kChunk) {
        // The seed runs on across chunks and wraps after 255, so the data varies within a chunk.
        std::generate(data.begin(), data.end(), [&] { return seed++; });
        Dispatch(ReadReply(data));
        // A refused chunk would make the computed fill level wrong, so the test ends here instead
        // of going on.
        ASSERT_EQ(engine.State().Response(), kResponseOk);
        filled += kChunk;
    }
    ASSERT_EQ(engine.State().ReadBackCount(), static_cast<std::int32_t>(filled));
    const std::size_t room = kReadBackSize - filled;

    // More than the room left: refused before anything is written.
    Dispatch(ReadReply(Bytes(room + 1, 0x11)));
    EXPECT_EQ(engine.State().Response(), kResponseReadFailed);
    EXPECT_TRUE(Signalled());
    // The refused reply must not be stored in part: the count is the same as before it.
    EXPECT_EQ(engine.State().ReadBackCount(), static_cast<std::int32_t>(filled));

    // Exactly the room left: the store is full to its last byte.
    Dispatch(ReadReply(Bytes(room, 0x22)));
    EXPECT_EQ(engine.State().Response(), kResponseOk);
    EXPECT_EQ(engine.State().ReadBackCount(), static_cast<std::int32_t>(kReadBackSize));
    EXPECT_EQ(ReadBack(kReadBackSize - 1, 1), Bytes{0x22});

    // Even one byte more is refused; an empty read still fits.
    Dispatch(ReadReply({0x33}));
    EXPECT_EQ(engine.State().Response(), kResponseReadFailed);
    Dispatch(ReadReply({}));
    EXPECT_EQ(engine.State().Response(), kResponseOk);
    EXPECT_EQ(engine.State().ReadBackCount(), static_cast<std::int32_t>(kReadBackSize));
}

// A flood of the device's own requests: the first kAnswerBurst are answered at once, then one
// each kAnswerRefill; the rest go unanswered and counted, whatever the kind, while the replies
// among them still reach the worker.
TEST_F(ReplyDispatcherTest, TheDevicesRequestsAreAnsweredAtARationedRate) {
    struct Case {
        const char* name;
        const char* request;
        const char* answer;
    };
    const Case cases[] = {
        {"identity request", "F0 7E 7F 06 01 F7", "F0 7E 00 06 02 52 00 00 00 00 31 30 30 30 F7"},
        {"command 01", "F0 52 00 6E 01 F7", kAck},
        {"command 04", "F0 52 00 6E 04 F7", kAck},
        {"command 05", "F0 52 00 6E 05 F7", kAck},
        {"unknown command", "F0 52 00 6E 07 F7", kStatus1},
        {"unknown general information", "F0 7E 00 06 03 F7", kStatus1},
    };
    constexpr std::uint32_t kFlood = 100;
    // The counter runs on through the whole test and is not reset, so each row is measured from
    // the value the row before left.
    std::uint64_t unanswered = engine.State().Unanswered();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refills the allowance the row before used up. The pause has to cover a whole burst of
        // refills, or the row would start with fewer answers than it expects.
        Rest();
        host.ClearSent();
        std::vector<Bytes> flood(kFlood, Hex(c.request));
        flood[kFlood / 2] = Hex("F0 52 00 6E 00 07 F7");  // a reply in the middle of it
        Dispatch(flood);
        EXPECT_EQ(SentHex(), std::vector<std::string>(limits::kAnswerBurst, c.answer));
        // Of the 100 messages one is the status reply, which leaves 99 requests; those beyond the
        // burst are counted as unanswered.
        EXPECT_EQ(engine.State().Unanswered(), unanswered + kFlood - 1 - limits::kAnswerBurst);
        // The status in the middle arrives after the allowance is spent and still gets through,
        // because replies need no answer.
        EXPECT_EQ(engine.State().Response(), 7);
        EXPECT_TRUE(Signalled());

        // Four refills later, four more; then nothing until the next one.
        clock.Pause(limits::kAnswerRefill * 4);
        host.ClearSent();
        Dispatch(std::vector<Bytes>(10, Hex(c.request)));
        // Refills are granted for the time passed, not for the requests waiting: ten requests meet
        // four refills, and six go unanswered.
        EXPECT_EQ(host.Sent().size(), 4u);
        clock.Pause(limits::kAnswerRefill - std::chrono::milliseconds{1});
        Dispatch(Hex(c.request));
        // One millisecond short of the next refill the request is still refused, so the total
        // stays at four.
        EXPECT_EQ(host.Sent().size(), 4u);
        clock.Pause(std::chrono::milliseconds{1});
        Dispatch(Hex(c.request));
        // The refused request did not push the refill back; the last millisecond completes it.
        EXPECT_EQ(host.Sent().size(), 5u);
        // Read afresh because the steps since the flood added seven more, six from the ten
        // requests and the one that came too early.
        unanswered = engine.State().Unanswered();
    }
    // Requests of another model, and messages that ask for nothing, spend nothing.
    Rest();
    host.ClearSent();
    Dispatch(std::vector<Bytes>(kFlood, Hex("F0 52 00 6D 01 F7")));
    Dispatch(std::vector<Bytes>(kFlood, Hex("F0 52 00 6E 03 F7")));
    EXPECT_TRUE(host.Sent().empty());
    EXPECT_EQ(engine.State().Unanswered(), unanswered);
    // The clock has not moved since the pause, so a full burst of answers proves that the 200
    // messages before it used none of the allowance.
    Dispatch(std::vector<Bytes>(limits::kAnswerBurst, Hex("F0 52 00 6E 01 F7")));
    EXPECT_EQ(host.Sent().size(), limits::kAnswerBurst);
}

TEST_F(ReplyDispatcherTest, AbortPrevailsOverEveryLaterReply) {
    engine.Abort();
    // Abort raises the signal itself, and reading it here consumes it before the replies are
    // dispatched.
    ASSERT_TRUE(Signalled());
    // One reply of each kind that would otherwise set the response to success: a status, an ok
    // reply, an identity reply and a valid read reply.
    Dispatch({Hex("F0 52 00 6E 00 00 F7"), Hex("F0 52 00 6E 02 F7"),
              Hex("F0 7E 00 06 02 52 6E 00 00 00 01 00 00 00 F7"), Hex(kAbcdReply)});
    EXPECT_EQ(engine.State().Response(), kResponseAborted);
}

}  // namespace
}  // namespace ferd
