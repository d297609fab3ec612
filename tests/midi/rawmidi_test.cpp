// The RawMIDI backend's byte handling over pipes and a pseudo-terminal: the reader thread with
// its System Exclusive assembly, and the blocking write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "midi/rawmidi/alsa_rawmidi.h"
#include "midi/rawmidi/rawmidi_reader.h"
#include "midi/rawmidi/rawmidi_writer.h"
#include "tests/midi/fd_device.h"
#include "tests/support/fake_host.h"
#include "tests/support/virtual_clock.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::CFdDevice;
using test::Hex;

// Collects what the reader hands on, and lets the test wait for a number of entries.
class CCollector {
public:
    MidiInputSink Sink() {
        return [this](std::span<const std::uint8_t> message) {
            std::lock_guard lock(m_Mutex);
            m_Messages.emplace_back(message.begin(), message.end());
            m_Changed.notify_all();
        };
    }
    // Generous: only a broken reader ever waits this long.
    std::vector<Bytes> WaitFor(std::size_t count) {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait_for(lock, 10s, [&] { return m_Messages.size() >= count; });
        return m_Messages;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<Bytes> m_Messages;
};

class RawMidiReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        m_nWriteFd = fds[1];
        reader = CRawMidiReader::Start(std::make_unique<CFdDevice>(fds[0]), collector.Sink(),
                                       [this] { goneCalls.fetch_add(1); });
        ASSERT_NE(reader, nullptr);
    }
    void TearDown() override {
        reader.reset();
        if (m_nWriteFd >= 0) {
            close(m_nWriteFd);
        }
    }
    // The device side: one write() per call, so the reader sees the stream in these pieces.
    void DeviceSends(const Bytes& bytes) {
        ASSERT_EQ(write(m_nWriteFd, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void Unplug() {
        close(m_nWriteFd);
        m_nWriteFd = -1;
    }

    CCollector collector;
    std::atomic<int> goneCalls{0};
    std::unique_ptr<CRawMidiReader> reader;

private:
    int m_nWriteFd = -1;
};

TEST_F(RawMidiReaderTest, AssemblesMessagesSplitAcrossReadsAndDropsTheRest) {
    DeviceSends(Hex("90 3C 7F 3E"));  // a note and running status
    DeviceSends(Hex("7F F0 52 00"));
    DeviceSends(Hex("6E F8 02 FE"));  // clock and active sensing inside the message
    DeviceSends(Hex("F7 F7 F0 01 02 F0 7E 00 06 01 F7"));  // stray F7; a start before an end
    const std::vector<Bytes> messages = collector.WaitFor(2);
    EXPECT_EQ(messages, (std::vector<Bytes>{Hex("F0 52 00 6E 02 F7"), Hex("F0 7E 00 06 01 F7")}));
}

TEST_F(RawMidiReaderTest, MessageOver8192BytesArrivesAsPiecesInOrder) {
    Bytes message(20000);
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<std::uint8_t>(i % 0x80);
    }
    message.front() = 0xF0;
    message.back() = 0xF7;
    DeviceSends(message);
    const std::vector<Bytes> pieces = collector.WaitFor(3);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 8192u);
    EXPECT_EQ(pieces[1].size(), 8192u);
    EXPECT_EQ(pieces[2].size(), 20000u - 2 * 8192u);
    Bytes joined;
    for (const Bytes& piece : pieces) {
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, message);
}

TEST_F(RawMidiReaderTest, UnpluggedDeviceEndsTheReaderAndDropsTheUnfinishedMessage) {
    DeviceSends(Hex("F0 01 F7 F0 02"));
    ASSERT_EQ(collector.WaitFor(1).size(), 1u);
    Unplug();
    for (int i = 0; i < 1000 && !reader->DeviceGone(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(reader->DeviceGone());
    EXPECT_EQ(collector.WaitFor(1).size(), 1u);
    reader.reset();
    EXPECT_EQ(goneCalls.load(), 1);
}

TEST_F(RawMidiReaderTest, StoppingTheReaderIsNotTheDeviceGoing) {
    DeviceSends(Hex("F0 01 F7"));
    ASSERT_EQ(collector.WaitFor(1).size(), 1u);
    reader.reset();
    EXPECT_EQ(goneCalls.load(), 0);
}

TEST(RawMidiReader, StopsPromptlyOnAQuietDevice) {
    // Nothing ever arrives: destroying the reader must still end its thread (no hang here).
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    CCollector collector;
    auto reader = CRawMidiReader::Start(std::make_unique<CFdDevice>(fds[0]), collector.Sink());
    ASSERT_NE(reader, nullptr);
    reader.reset();
    close(fds[1]);
}

TEST(RawMidiReader, ReadsFromAPseudoTerminal) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    CCollector collector;
    auto reader = CRawMidiReader::Start(std::make_unique<CFdDevice>(slave), collector.Sink());
    ASSERT_NE(reader, nullptr);
    const Bytes message = Hex("F0 7E 00 06 02 52 6E 00 00 00 01 00 00 00 F7");
    ASSERT_EQ(write(master, message.data(), message.size()), static_cast<ssize_t>(message.size()));
    EXPECT_EQ(collector.WaitFor(1), std::vector<Bytes>{message});
    reader.reset();
    close(master);
}

// A device that hands out scripted reads and says, after each, how many bytes its buffer had
// dropped by then, as the kernel's overrun counter would.
class COverrunningDevice : public IRawMidiDevice {
public:
    struct Chunk {
        Bytes bytes;
        std::uint64_t overrunsAfter;
    };
    explicit COverrunningDevice(std::vector<Chunk> reads) : m_Reads(std::move(reads)) {
        // Readable until the last scripted read has been taken.
        m_nFd = eventfd(m_Reads.empty() ? 0 : 1, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~COverrunningDevice() override { close(m_nFd); }
    COverrunningDevice(const COverrunningDevice&) = delete;
    COverrunningDevice& operator=(const COverrunningDevice&) = delete;

    int PollFd() const override { return m_nFd; }
    long Read(std::span<std::uint8_t> bytes) override {
        if (m_nNext >= m_Reads.size()) {
            return 0;
        }
        const Chunk& chunk = m_Reads[m_nNext++];
        EXPECT_LE(chunk.bytes.size(), bytes.size());
        std::copy(chunk.bytes.begin(), chunk.bytes.end(), bytes.begin());
        m_nOverruns = chunk.overrunsAfter;
        if (m_nNext == m_Reads.size()) {
            std::uint64_t value = 0;
            EXPECT_EQ(::read(m_nFd, &value, sizeof value), static_cast<ssize_t>(sizeof value));
        }
        return static_cast<long>(chunk.bytes.size());
    }
    long Write(std::span<const std::uint8_t>) override { return -1; }
    std::uint64_t Overruns() override { return m_nOverruns; }

private:
    std::vector<Chunk> m_Reads;
    std::size_t m_nNext = 0;
    std::uint64_t m_nOverruns = 0;
    int m_nFd;
};

// The bytes the kernel dropped lie right after a read that saw the counter grow: the message cut
// there is dropped, and so is the tail after the gap; whole messages on either side arrive.
TEST(RawMidiReaderOverruns, TheCutMessageIsDroppedAndTheRestArrives) {
    struct Case {
        const char* name;
        std::vector<COverrunningDevice::Chunk> reads;
        std::vector<Bytes> expected;
        std::uint64_t overrunBytes;
        std::uint64_t damaged;
    };
    const std::vector<Case> cases = {
        {"no overrun",
         {{Hex("F0 01 F7 F0 02"), 0}, {Hex("03 F7"), 0}},
         {Hex("F0 01 F7"), Hex("F0 02 03 F7")},
         0,
         0},
        {"gap inside a message: neither its head nor its tail is handed on",
         {{Hex("F0 01 F7 F0 02 03"), 40}, {Hex("04 05 F7 F0 06 F7"), 40}},
         {Hex("F0 01 F7"), Hex("F0 06 F7")},
         40,
         1},
        {"gap between messages: the next start is lost, its tail is dropped",
         {{Hex("F0 01 F7"), 7}, {Hex("05 06 F7 F0 07 F7"), 7}},
         {Hex("F0 01 F7"), Hex("F0 07 F7")},
         7,
         0},
        {"two overruns add up",
         {{Hex("F0 01"), 3}, {Hex("02 F7 F0 03"), 5}, {Hex("04 F7 F0 08 F7"), 5}},
         {Hex("F0 08 F7")},
         5,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCollector collector;
        std::atomic<int> gone{0};
        auto reader = CRawMidiReader::Start(std::make_unique<COverrunningDevice>(c.reads),
                                            collector.Sink(), [&gone] { gone.fetch_add(1); });
        ASSERT_NE(reader, nullptr);
        // The last expected message marks that every read has been handled.
        EXPECT_EQ(collector.WaitFor(c.expected.size()), c.expected);
        EXPECT_EQ(reader->OverrunBytes(), c.overrunBytes);
        EXPECT_EQ(reader->DamagedMessages(), c.damaged);
        reader.reset();
        EXPECT_EQ(gone.load(), 0);
    }
}

class RawMidiWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A write into a pipe whose reader is gone must fail, not end the test program.
        signal(SIGPIPE, SIG_IGN);
    }
};

TEST_F(RawMidiWriterTest, BlockingWriteOf4700BytesWaitsForASlowReader) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // The smallest pipe the system gives: a 4700-byte block cannot fit at once.
    const int capacity = fcntl(fds[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    ASSERT_LT(capacity, 4700);
    CRawMidiWriter writer(std::make_unique<CFdDevice>(fds[1]));

    Bytes block(4700);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i * 7 % 0x80);
    }
    block.front() = 0xF0;
    block.back() = 0xF7;

    std::atomic<std::size_t> consumed{0};
    std::size_t consumedWhenSent = 0;
    Bytes received;
    std::thread slowReader([&] {
        std::uint8_t chunk[100];
        while (received.size() < block.size()) {
            std::this_thread::sleep_for(1ms);
            const ssize_t n = read(fds[0], chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            received.insert(received.end(), chunk, chunk + n);
            consumed.store(received.size());
        }
    });
    EXPECT_EQ(writer.Send(block), MidiSendResult::Sent);
    consumedWhenSent = consumed.load();
    slowReader.join();
    close(fds[0]);

    // The send returned only once the reader had made room for the part that did not fit.
    EXPECT_GE(consumedWhenSent, block.size() - static_cast<std::size_t>(capacity));
    EXPECT_EQ(received, block);
}

TEST_F(RawMidiWriterTest, SendToAGoneDeviceFailsAtOnceAndIsToldOnce) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);  // unplugged
    int gone = 0;
    CRawMidiWriter writer(std::make_unique<CFdDevice>(fds[1]), kRawMidiStallLimit,
                          [&gone] { ++gone; });
    EXPECT_EQ(writer.Send(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Gone);
    EXPECT_EQ(writer.Send(Hex("F0 7E 00 06 01 F7")), MidiSendResult::Gone);
    EXPECT_EQ(gone, 1);
}

TEST_F(RawMidiWriterTest, StalledDeviceFailsAfterTheStallLimitAndIsNotGone) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
    // Nobody reads: the device takes what fits and then nothing more.
    int gone = 0;
    CRawMidiWriter writer(std::make_unique<CFdDevice>(fds[1]), 20ms, [&gone] { ++gone; });
    EXPECT_EQ(writer.Send(Bytes(100000, 0x01)), MidiSendResult::Stalled);
    EXPECT_EQ(gone, 0);
    close(fds[0]);
}

// A device that buffers: it takes every byte at once, reports room for more (POLLOUT on its
// descriptor, here a full pipe) only once the buffer is all but empty, as ALSA's output is
// opened, and then counts the bytes still unsent as the test sets them.
class CBufferingDevice : public IRawMidiDevice {
public:
    CBufferingDevice(int fd, const std::atomic<long>& unsent) : m_nFd(fd), m_Unsent(unsent) {}
    ~CBufferingDevice() override { close(m_nFd); }
    CBufferingDevice(const CBufferingDevice&) = delete;
    CBufferingDevice& operator=(const CBufferingDevice&) = delete;

    int PollFd() const override { return m_nFd; }
    long Read(std::span<std::uint8_t>) override { return -1; }
    long Write(std::span<const std::uint8_t> bytes) override {
        return static_cast<long>(bytes.size());
    }
    long Unsent() override { return m_Unsent.load(); }

private:
    int m_nFd;
    const std::atomic<long>& m_Unsent;
};

// The send waits for the buffer to empty, to the last byte; an unplug during that wait ends it
// at once as the device gone, not after the stall limit (the kernel's own drain slept on for
// 10 s).
TEST_F(RawMidiWriterTest, TheWaitForTheBufferToEmptyEndsAsItEmptiesIsUnpluggedOrStalls) {
    enum class Then { Empties, Unplugged, Nothing };
    struct Case {
        const char* name;
        Then then;
        long lastBytes;  // still unsent once there is room, for 50 ms; then 0
        long lastBytesAfter;
        std::chrono::milliseconds stallLimit;
        MidiSendResult sent;
        int gone;
    };
    using enum MidiSendResult;
    const Case cases[] = {
        {"the buffer empties", Then::Empties, 0, 0, 60s, Sent, 0},
        {"unplugged while it empties", Then::Unplugged, 0, 0, 60s, Gone, 1},
        {"it never empties", Then::Nothing, 0, 0, 50ms, Stalled, 0},
        {"the last byte lingers, then goes", Then::Empties, 1, 0, 60s, Sent, 0},
        {"the last byte never goes", Then::Empties, 1, 1, 200ms, Stalled, 0},
        {"unplugged with the last byte unsent", Then::Empties, 1, -1, 60s, Gone, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        const std::vector<std::uint8_t> fill(65536, 0);
        while (write(fds[1], fill.data(), fill.size()) > 0) {
        }
        std::atomic<long> unsent{c.lastBytes};
        int gone = 0;
        CRawMidiWriter writer(std::make_unique<CBufferingDevice>(fds[1], unsent), c.stallLimit,
                              [&gone] { ++gone; });
        std::thread device([&] {
            std::this_thread::sleep_for(50ms);
            if (c.then == Then::Empties) {
                std::vector<std::uint8_t> sink(65536);
                while (read(fds[0], sink.data(), sink.size()) > 0) {
                }
            } else if (c.then == Then::Unplugged) {
                close(fds[0]);
                fds[0] = -1;
            }
            std::this_thread::sleep_for(50ms);
            unsent.store(c.lastBytesAfter);
        });
        EXPECT_EQ(writer.Send(Bytes(4700, 0x01)), c.sent);
        device.join();
        EXPECT_EQ(gone, c.gone);
        if (fds[0] >= 0) {
            close(fds[0]);
        }
    }
}

// On a virtual clock the writer's waits cost no real time: its stall limit (the production one)
// is measured on that clock, and a device that takes its bytes before the limit is waited for
// just as long as it takes.
TEST_F(RawMidiWriterTest, TheStallLimitIsMeasuredOnTheClockGiven) {
    enum class Device { NoRoom, RoomAt3s, LastByteStays, EmptiesAt3s };
    struct Case {
        const char* name;
        Device device;
        MidiSendResult sent;
        std::chrono::milliseconds at;  // on the clock, when the send returned
    };
    using enum MidiSendResult;
    const Case cases[] = {
        {"no room, ever", Device::NoRoom, Stalled, kRawMidiStallLimit},
        {"room after 3 s", Device::RoomAt3s, Sent, 3s},
        {"the last byte never goes", Device::LastByteStays, Stalled, kRawMidiStallLimit},
        {"the buffer empties after 3 s", Device::EmptiesAt3s, Sent, 3s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        const bool full = c.device == Device::NoRoom || c.device == Device::RoomAt3s;
        const std::vector<std::uint8_t> fill(65536, 0);
        while (full && write(fds[1], fill.data(), fill.size()) > 0) {
        }
        std::atomic<long> unsent{c.device == Device::NoRoom || c.device == Device::RoomAt3s ? 0
                                                                                            : 1};
        test::CVirtualClock clock;
        std::unique_ptr<IRawMidiDevice> device;
        if (full) {
            device = std::make_unique<CFdDevice>(fds[1]);
        } else {
            device = std::make_unique<CBufferingDevice>(fds[1], unsent);
        }
        CRawMidiWriter writer(std::move(device));
        writer.UseClock(clock);
        if (c.device == Device::RoomAt3s) {
            clock.Schedule(3s, [&] {
                std::vector<std::uint8_t> sink(65536);
                while (read(fds[0], sink.data(), sink.size()) > 0) {
                }
            });
        } else if (c.device == Device::EmptiesAt3s) {
            clock.Schedule(3s, [&] { unsent.store(0); });
        }
        EXPECT_EQ(writer.Send(Bytes(100, 0x01)), c.sent);
        EXPECT_GE(clock.Now(), c.at);
        EXPECT_LE(clock.Now(), c.at + 1ms);
        close(fds[0]);
    }
}

TEST(RawMidiOpenFailure, BusyIsToldApartFromOtherFailures) {
    struct Case {
        int error;
        MidiOpenFailure expected;
    };
    for (const Case& c :
         {Case{EBUSY, MidiOpenFailure::Busy}, Case{ENOENT, MidiOpenFailure::NoSuchPort},
          Case{ENODEV, MidiOpenFailure::NoSuchPort}, Case{EACCES, MidiOpenFailure::DeviceError}}) {
        EXPECT_EQ(RawMidiOpenFailure(c.error), c.expected) << c.error;
    }
    // An address that names no card fails as missing, not as busy.
    MidiOpenFailure failure = MidiOpenFailure::None;
    EXPECT_EQ(OpenRawMidi("hw:31,0,0", PortDirection::Output, failure), nullptr);
    EXPECT_EQ(failure, MidiOpenFailure::NoSuchPort);
}

}  // namespace
}  // namespace ferd
