// End to end over JACK: the engine with real ports and the reply pump updates ferd-devsim, whose
// flash is then judged against the flash plan; and a device that vanishes in the middle of an
// update ends it with an error, without a crash or a hang. Skipped when no JACK server runs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/engine.h"
#include "midi/jack/jack_midi_client.h"
#include "midi/reply_pump.h"
#include "tests/e2e/devsim_process.h"
#include "tests/e2e/port_engine_host.h"
#include "tests/support/fake_jack_device.h"
#include "tests/support/firmware_folder.h"

namespace ferd {
namespace {

using test::JackServerRuns;
using test::PortNamed;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::CDevsimProcess;
using test::CPortEngineHost;

// Only a broken update ever waits this long: a whole update over JACK takes about ten seconds.
constexpr auto kUpdatePatience = 600s;

std::string UniqueDeviceName() {
    static std::atomic<int> counter{0};
    return "ferd-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

bool IsWriteBlock(std::span<const std::uint8_t> message) {
    return message.size() > 4 && message[1] == sysex::kMaker && message[4] == sysex::kCmdWriteBlock;
}

// The window's wiring, without the window: ports, engine, and the pump that runs the dispatcher.
class JackUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!JackServerRuns()) {
            GTEST_SKIP() << "No JACK server runs; scripts/test.sh starts one (scripts/jack.sh).";
        }
    }

    // Starts ferd-devsim under a name of its own and opens the ports on it.
    std::unique_ptr<CDevsimProcess> StartDevice(std::vector<std::string> flags) {
        const std::string name = UniqueDeviceName();
        flags.insert(flags.end(), {"--name", name, "--exit-after", "900"});
        auto device = std::make_unique<CDevsimProcess>(FERD_DEVSIM_PATH, flags);
        EXPECT_TRUE(device->Started());
        const auto giveUp = Clock::now() + 60s;
        std::optional<MidiPort> outPort;
        std::optional<MidiPort> inPort;
        while ((!outPort || !inPort) && Clock::now() < giveUp) {
            std::this_thread::sleep_for(20ms);
            outPort = PortNamed(*services, PortDirection::Output, name);
            inPort = PortNamed(*services, PortDirection::Input, name);
        }
        EXPECT_TRUE(outPort && out.Open(*outPort)) << device->Output();
        EXPECT_TRUE(inPort && in.Open(*inPort)) << device->Output();
        return device;
    }

    void StartPump() {
        ASSERT_TRUE(pump.Start(in, [this] { engine->ProcessReplies(); }));
    }

    // One services object for both ports, as a session has.
    std::shared_ptr<IMidiServices> services = CreateSystemMidiServices();
    CMidiOutPort out{services};
    CMidiInPort in{services};
    CPortEngineHost host{out, in};
    CSteadyClock steadyClock;
    test::CScaledClock fastClock{20};
    std::unique_ptr<CUpdateEngine> engine;
    CReplyPump pump;

    void TearDown() override {
        pump.Stop();  // no dispatch after the engine is gone
        engine.reset();
    }
};

// The device also reports the write phase as it saw it: every block the engine wrote.
TEST_F(JackUpdateTest, UpdatesTheDeviceSimulatorAndItsFlashHoldsThePlan) {
    auto device = StartDevice({"--once", "--initial-flash", "old", "--report-write-phase"});
    std::atomic<int> blocks{0};
    host.onSend = [&](std::span<const std::uint8_t> message) { blocks += IsWriteBlock(message); };
    engine = std::make_unique<CUpdateEngine>(host, steadyClock);
    StartPump();
    ASSERT_TRUE(engine->StartUpdate());
    ASSERT_TRUE(host.WaitUntilUnlocked(kUpdatePatience));
    EXPECT_EQ(host.ErrorBoxes(), std::vector<ErrorId>{});
    EXPECT_EQ(host.StatusText(), LoadString(TextId::UpdateCompleted));
    // The device ends itself after the finish request, with its verdict on the flash.
    EXPECT_EQ(device->Wait(60s), 0) << device->Output();
    EXPECT_NE(device->Output().find("flash matches the flash plan"), std::string::npos)
        << device->Output();
    EXPECT_NE(device->Output().find("write phase as the device saw it: " +
                                    std::to_string(blocks.load()) + " blocks in 6 rows: "),
              std::string::npos)
        << device->Output();
}

// ferd-devsim judges against the folder it was given: the built-in images that the engine
// writes are not that folder's, so the device's verdict is that the flash differs.
TEST_F(JackUpdateTest, DeviceGivenAFirmwareFolderJudgesAgainstIt) {
    const test::CFirmwareFolder folder(21);
    auto device = StartDevice({"--once", "--firmware", folder.Path().string()});
    engine = std::make_unique<CUpdateEngine>(host, steadyClock);
    StartPump();
    ASSERT_TRUE(engine->StartUpdate());
    ASSERT_TRUE(host.WaitUntilUnlocked(kUpdatePatience));
    EXPECT_EQ(host.ErrorBoxes(), std::vector<ErrorId>{});
    EXPECT_EQ(device->Wait(60s), 1) << device->Output();
    EXPECT_NE(device->Output().find("flash does NOT match the flash plan"), std::string::npos)
        << device->Output();
    EXPECT_NE(device->Output().find("judged against firmware: folder " + folder.Path().string()),
              std::string::npos)
        << device->Output();
}

TEST_F(JackUpdateTest, DeviceThatVanishesMidUpdateEndsItWithAnError) {
    auto device = StartDevice({});
    std::atomic<int> blocks{0};
    host.onSend = [&](std::span<const std::uint8_t> message) {
        // Pulled out while the first image is being written.
        // A client that quits rather than one killed: a killed client stalls a synchronous
        // server until its time-out, which loses events of the other tests running alongside.
        if (IsWriteBlock(message) && blocks.fetch_add(1) == 20) {
            device->Quit();
        }
    };
    // The waits for a gone device run out in a twentieth of their time.
    engine = std::make_unique<CUpdateEngine>(host, fastClock);
    StartPump();
    ASSERT_TRUE(engine->StartUpdate());
    ASSERT_TRUE(host.WaitUntilUnlocked(kUpdatePatience));
    EXPECT_EQ(device->Wait(10s), 0) << device->Output();
    ASSERT_EQ(host.ErrorBoxes().size(), 1u);
    EXPECT_EQ(host.ErrorBoxes()[0], ErrorId::TimeOutError2);
    EXPECT_GT(blocks.load(), 20);  // the block was sent again until the limit
    EXPECT_FALSE(
        out.SendLongMessage(std::vector<std::uint8_t>{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}));
    EXPECT_TRUE(out.Close());
    EXPECT_TRUE(in.Close());
}

}  // namespace
}  // namespace ferd
