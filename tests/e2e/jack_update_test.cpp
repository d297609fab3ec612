// End to end over JACK: an update session, as the window and ferdupdate hold it, updates
// ferd-devsim over the system's MIDI services, whose flash is then judged against the flash plan;
// and a device that vanishes in the middle of an update ends it with an error, without a crash or
// a hang. Skipped when no JACK server runs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "midi/midi_services.h"
#include "session/update_session.h"
#include "tests/e2e/devsim_process.h"
#include "tests/e2e/recording_view.h"
#include "tests/e2e/scaled_clock.h"
#include "tests/platform/posix/scratch_folder.h"
#include "tests/support/fake_jack_device.h"
#include "tests/support/firmware_folder.h"

namespace ferd {
namespace {

using test::JackServerRuns;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::CDevsimProcess;
using test::CRecordingView;

// Only a broken update ever waits this long: a whole update over JACK takes about ten seconds.
constexpr auto kUpdatePatience = 600s;

std::string UniqueDeviceName() {
    static std::atomic<int> counter{0};
    return "ferd-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

bool IsWriteBlock(std::span<const std::uint8_t> message) {
    return message.size() > 4 && message[1] == sysex::kMaker && message[4] == sysex::kCmdWriteBlock;
}

// The place of name in a listing; -1 when it is not listed.
std::optional<MidiPort> PortNamed(const std::vector<MidiPort>& ports, const std::string& name) {
    const auto found = std::find_if(ports.begin(), ports.end(),
                                    [&](const MidiPort& port) { return port.name == name; });
    return found == ports.end() ? std::nullopt : std::optional(*found);
}

// ferdupdate's wiring, without its command line: a session on the system's MIDI services that
// chooses the device's ports, locks and opens them, and runs the update on its worker.
class JackUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!JackServerRuns()) {
            GTEST_SKIP() << "No JACK server runs; scripts/test.sh starts one (scripts/jack.sh).";
        }
    }

    // Starts ferd-devsim under a name of its own, then a session on clock whose ports are on it.
    std::unique_ptr<CDevsimProcess> StartDevice(std::vector<std::string> flags, IClock& clock) {
        const std::string name = UniqueDeviceName();
        flags.insert(flags.end(), {"--name", name, "--exit-after", "900"});
        auto device = std::make_unique<CDevsimProcess>(FERD_DEVSIM_PATH, flags);
        EXPECT_TRUE(device->Started());
        session =
            std::make_unique<CUpdateSession>(view, clock,
                                             SessionSetup{.services = CreateSystemMidiServices(),
                                                          .firmware = CFirmwareSet::BuiltIn(),
                                                          .sleepHolder = "ferd-e2e",
                                                          .lockFolder = locks.path,
                                                          .portsStayOpen = false});
        const auto giveUp = Clock::now() + 60s;
        std::optional<MidiPort> outPort;
        std::optional<MidiPort> inPort;
        while ((!outPort || !inPort) && Clock::now() < giveUp) {
            std::this_thread::sleep_for(20ms);
            outPort = PortNamed(session->ListOutputs(), name);
            inPort = PortNamed(session->ListInputs(), name);
        }
        const auto locked = session->LockDevices({.out = outPort, .in = inPort});
        EXPECT_FALSE(locked) << locked->text << device->Output();
        const auto opened = locked ? locked : session->OpenPorts();
        EXPECT_FALSE(opened) << opened->text << device->Output();
        return device;
    }

    // Starts the update and waits for its end.
    std::optional<UpdateOutcome> Update() {
        const auto refused = session->Start(view.Completion());
        EXPECT_FALSE(refused) << refused->text;
        return refused ? std::nullopt : view.WaitForOutcome(kUpdatePatience);
    }

    test::ScratchFolder locks;
    CRecordingView view;
    CSteadyClock steadyClock;
    test::CScaledClock fastClock{20};
    // Before the view and the clocks it calls, the session goes.
    std::unique_ptr<CUpdateSession> session;

    void TearDown() override { session.reset(); }
};

// The device also reports the write phase as it saw it: every block the session wrote.
TEST_F(JackUpdateTest, UpdatesTheDeviceSimulatorAndItsFlashHoldsThePlan) {
    auto device =
        StartDevice({"--once", "--initial-flash", "old", "--report-write-phase"}, steadyClock);
    std::atomic<int> blocks{0};
    view.onSent = [&](std::span<const std::uint8_t> message, bool sent) {
        blocks += sent && IsWriteBlock(message);
    };
    const auto outcome = Update();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, UpdateOutcome::Result::Completed);
    EXPECT_EQ(view.ErrorBoxes(), std::vector<ErrorId>{});
    EXPECT_EQ(view.StatusText(), LoadString(TextId::UpdateCompleted));
    // The device ends itself after the finish request, with its verdict on the flash.
    EXPECT_EQ(device->Wait(60s), 0) << device->Output();
    EXPECT_NE(device->Output().find("flash matches the flash plan"), std::string::npos)
        << device->Output();
    EXPECT_NE(device->Output().find("write phase as the device saw it: " +
                                    std::to_string(blocks.load()) + " blocks in 6 rows: "),
              std::string::npos)
        << device->Output();
}

// ferd-devsim judges against the folder it was given: the built-in images that the session
// writes are not that folder's, so the device's verdict is that the flash differs.
TEST_F(JackUpdateTest, DeviceGivenAFirmwareFolderJudgesAgainstIt) {
    const test::CFirmwareFolder folder(21);
    auto device = StartDevice({"--once", "--firmware", folder.Path().string()}, steadyClock);
    const auto outcome = Update();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, UpdateOutcome::Result::Completed);
    EXPECT_EQ(view.ErrorBoxes(), std::vector<ErrorId>{});
    EXPECT_EQ(device->Wait(60s), 1) << device->Output();
    EXPECT_NE(device->Output().find("flash does NOT match the flash plan"), std::string::npos)
        << device->Output();
    EXPECT_NE(device->Output().find("judged against firmware: folder " + folder.Path().string()),
              std::string::npos)
        << device->Output();
}

// The session hears of the device's going from JACK and ends the update with the disconnect's
// error; its ports then close without waiting for the gone device.
TEST_F(JackUpdateTest, DeviceThatVanishesMidUpdateEndsItWithAnError) {
    // The waits run out in a twentieth of their time, should the disconnect go unheard.
    auto device = StartDevice({}, fastClock);
    std::atomic<int> blocks{0};
    view.onSent = [&](std::span<const std::uint8_t> message, bool) {
        // Pulled out while the first image is being written.
        // A client that quits rather than one killed: a killed client stalls a synchronous
        // server until its time-out, which loses events of the other tests running alongside.
        if (IsWriteBlock(message) && blocks.fetch_add(1) == 20) {
            device->Quit();
        }
    };
    const auto outcome = Update();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(device->Wait(10s), 0) << device->Output();
    ASSERT_EQ(outcome->result, UpdateOutcome::Result::Failed);
    EXPECT_EQ(ErrorOf(*outcome->failure), ErrorId::DeviceDisconnected);
    EXPECT_EQ(view.ErrorBoxes(), std::vector<ErrorId>{ErrorId::DeviceDisconnected});
    EXPECT_GT(blocks.load(), 20);
    EXPECT_TRUE(session->DeviceGone());
    session->CloseAfterUpdate();
    EXPECT_EQ(session->WaitClosed(-1, std::nullopt), CUpdateSession::CloseWait::Closed);
}

}  // namespace
}  // namespace ferd
