// ferd-devsim's RawMIDI end over pipes: requests in, replies out, each traced; the port going
// away ends it as such, a stop does not.
#include "sim/devsim/rawmidi_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/midi/fd_device.h"
#include "tests/support/fake_host.h"

namespace ferd::devsim {
namespace {

using test::Bytes;
using test::Hex;

// Runs the simulated device on its own thread between two pipes, with the test holding the far
// ends as the host. SetUp starts Run on the runner thread, which leaves its result in ranToTheEnd;
// a test may read that only after joining the runner. Stop ends the run with true, and closing the
// host's write end ends it with false. TearDown copes with both, whether or not the test has
// already joined, reset the device or closed the pipe.
class RawMidiSimDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        int toDevice[2];
        int toHost[2];
        ASSERT_EQ(pipe2(toDevice, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(toHost, O_CLOEXEC), 0);
        m_nHostWrite = toDevice[1];
        m_nHostRead = toHost[0];
        // The process id keeps test processes that run side by side from writing to the same
        // trace.
        tracePath = (std::filesystem::temp_directory_path() /
                     ("ferd-rawmidi-trace-" + std::to_string(getpid())))
                        .string();
        std::string error;
        device = CRawMidiSimDevice::Open(std::make_unique<test::CFdDevice>(toDevice[0]),
                                         std::make_unique<test::CFdDevice>(toHost[1]), {},
                                         tracePath, error);
        ASSERT_NE(device, nullptr) << error;
        runner = std::thread([this] { ranToTheEnd = device->Run(false); });
    }
    void TearDown() override {
        // A test that joined the runner itself may also have reset the device, so Stop is called
        // only while the thread is still to be joined.
        if (runner.joinable()) {
            device->Stop();
            runner.join();
        }
        device.reset();
        CloseHostWrite();
        close(m_nHostRead);
        std::filesystem::remove(tracePath);
    }
    void HostSends(const Bytes& bytes) {
        ASSERT_EQ(write(m_nHostWrite, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The next message from the device, up to its F7; empty after 10 s of silence.
    Bytes HostReceives() {
        Bytes message;
        // Reads one byte at a time so that nothing behind the F7 is taken from the next message.
        // The time-out holds for each byte, and a closed pipe also gives an empty result, because
        // read then returns 0.
        while (message.empty() || message.back() != 0xF7) {
            pollfd fd{m_nHostRead, POLLIN, 0};
            std::uint8_t byte = 0;
            if (poll(&fd, 1, 10000) != 1 || read(m_nHostRead, &byte, 1) != 1) {
                return {};
            }
            message.push_back(byte);
        }
        return message;
    }
    void CloseHostWrite() {
        if (m_nHostWrite >= 0) {
            close(m_nHostWrite);
            // The -1 makes a second call harmless: TearDown calls this again after a test has
            // closed the end, when the number could already belong to another descriptor.
            m_nHostWrite = -1;
        }
    }

    std::string tracePath;
    std::unique_ptr<CRawMidiSimDevice> device;
    std::thread runner;
    bool ranToTheEnd = true;

private:
    int m_nHostWrite = -1;
    int m_nHostRead = -1;
};

TEST_F(RawMidiSimDeviceTest, AnswersAndTracesEachMessageBothWays) {
    // Sent in two writes with a note between: the device assembles the request as a port does.
    HostSends(Hex("90 3C 7F F0 7E 00"));
    HostSends(Hex("06 01 F7"));
    const Bytes reply = HostReceives();
    ASSERT_GE(reply.size(), 5u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 5), Hex("F0 7E 00 06 02"));

    device->Stop();
    runner.join();
    EXPECT_TRUE(ranToTheEnd);
    EXPECT_NE(device->Summary().find("rawmidi input overruns: 0 bytes"), std::string::npos);
    EXPECT_EQ(device->TransportOverruns(), 0u);
    device.reset();  // closes the trace

    std::ifstream trace(tracePath);
    std::string in, out;
    ASSERT_TRUE(std::getline(trace, in));
    ASSERT_TRUE(std::getline(trace, out));
    // The 6 counts the request alone, F0 to F7. As this is the first line of the trace, the three
    // bytes of the note left no line of their own.
    EXPECT_NE(in.find(" IN  6 F0 7E 00 06 01 F7"), std::string::npos) << in;
    EXPECT_NE(out.find(" OUT " + std::to_string(reply.size()) + " " + test::ToHex(reply)),
              std::string::npos)
        << out;
}

TEST_F(RawMidiSimDeviceTest, APortThatGoesAwayEndsTheRunAsGone) {
    HostSends(Hex("F0 7E 00 06 01 F7"));
    EXPECT_FALSE(HostReceives().empty());
    CloseHostWrite();  // the gadget unbound: the device's input ends
    // No Stop here: the join returns only because the end of the input ends the run.
    runner.join();
    EXPECT_FALSE(ranToTheEnd);
}

}  // namespace
}  // namespace ferd::devsim
