// The update session on its own, against the in-process simulator on loopback ports: a whole
// update with its completion, the devices held during it and let go after, a disconnect during
// the update and before it, refusals that leave nothing open or held, a pump that can't start,
// and like-named devices of two servers. The clock's waits never run out on their own, so an
// update that missed a disconnect would hang until the patience below runs out.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/failure_hints.h"
#include "firmware/image_table.h"
#include "platform/device_lock.h"
#include "session/update_session.h"
#include "tests/support/firmware_folder.h"
#include "tests/support/silent_bus.h"
#include "tests/support/simulated_device.h"
#include "tests/support/test_clock.h"

namespace ferd::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A guard against hangs only: nothing is measured against it.
constexpr auto kPatience = 120s;

template <typename Pred>
[[nodiscard]] bool WaitUntil(Pred pred) {
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "ferd-session-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { fs::remove_all(path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    fs::path path;
};

// Remembers what the session showed: error boxes, unlocks, sleep warnings and completions.
class CRecordingView final : public ISessionView {
public:
    void ShowErrorBox(ErrorId text) override {
        const std::lock_guard lock(m_Mutex);
        m_ErrorBoxes.push_back(text);
    }
    void UnlockControls() override {
        const std::lock_guard lock(m_Mutex);
        ++m_nUnlocks;
    }
    void OnSleepNotHeld(const std::string& warning) override {
        const std::lock_guard lock(m_Mutex);
        m_SleepWarnings.push_back(warning);
        m_SleepWarningThread = std::this_thread::get_id();
        m_Log.push_back("sleep warning");
    }
    void OnSent(std::span<const std::uint8_t>, bool) override {
        const std::lock_guard lock(m_Mutex);
        if (m_Log.empty() || m_Log.back() != "sent") {
            m_Log.push_back("sent");
        }
    }
    void OnInputLost(const std::string& warning) override {
        const std::lock_guard lock(m_Mutex);
        m_InputLosses.push_back(warning);
    }
    void OnServiceStalled(const std::string& warning) override {
        const std::lock_guard lock(m_Mutex);
        m_Stalls.push_back(warning);
    }
    std::vector<std::string> Stalls() {
        const std::lock_guard lock(m_Mutex);
        return m_Stalls;
    }

    // The completion to hand to Start.
    CUpdateSession::Completion Completion() {
        return [this](const UpdateOutcome& outcome) {
            const std::lock_guard lock(m_Mutex);
            m_Outcomes.push_back(outcome);
        };
    }

    std::vector<ErrorId> ErrorBoxes() {
        const std::lock_guard lock(m_Mutex);
        return m_ErrorBoxes;
    }
    int Unlocks() {
        const std::lock_guard lock(m_Mutex);
        return m_nUnlocks;
    }
    std::vector<std::string> SleepWarnings() {
        const std::lock_guard lock(m_Mutex);
        return m_SleepWarnings;
    }
    std::vector<UpdateOutcome> Outcomes() {
        const std::lock_guard lock(m_Mutex);
        return m_Outcomes;
    }
    std::vector<std::string> InputLosses() {
        const std::lock_guard lock(m_Mutex);
        return m_InputLosses;
    }
    std::thread::id SleepWarningThread() {
        const std::lock_guard lock(m_Mutex);
        return m_SleepWarningThread;
    }
    // The sleep warnings and the runs of sends, in order.
    std::vector<std::string> Log() {
        const std::lock_guard lock(m_Mutex);
        return m_Log;
    }

private:
    std::mutex m_Mutex;
    std::vector<ErrorId> m_ErrorBoxes;
    int m_nUnlocks = 0;
    std::vector<std::string> m_SleepWarnings;
    std::vector<std::string> m_Stalls;
    std::vector<std::string> m_InputLosses;
    std::vector<UpdateOutcome> m_Outcomes;
    std::thread::id m_SleepWarningThread;
    std::vector<std::string> m_Log;
};

// The window keeps its ports open after an update; ferdupdate closes them.
struct ModeCase {
    const char* name;
    bool portsStayOpen;
};
const ModeCase kModes[] = {{"ports stay open", true}, {"closed after the update", false}};

// Which of the device's ports goes away.
struct PortCase {
    const char* name;
    int (CSimulatedDevice::*port)() const;
};
const PortCase kPorts[] = {
    {"output", &CSimulatedDevice::OutputId},
    {"input", &CSimulatedDevice::InputId},
};

// The first port of each list, as a view would choose them.
SessionPorts FirstPorts(CUpdateSession& session) {
    const std::vector<MidiPort> outs = session.ListOutputs();
    const std::vector<MidiPort> ins = session.ListInputs();
    return {.out = outs.empty() ? std::nullopt : std::optional(outs[0]),
            .in = ins.empty() ? std::nullopt : std::optional(ins[0])};
}

class SessionTest : public ::testing::Test {
protected:
    std::unique_ptr<CUpdateSession> MakeSession(bool portsStayOpen = true) {
        return MakeSessionOn(device->Services(), portsStayOpen);
    }
    std::unique_ptr<CUpdateSession> MakeSessionOn(std::shared_ptr<CLoopbackServices> services,
                                                  bool portsStayOpen = true) {
        return std::make_unique<CUpdateSession>(*view, clock,
                                                SessionSetup{.services = std::move(services),
                                                             .firmware = CFirmwareSet::BuiltIn(),
                                                             .sleepHolder = "session-test",
                                                             .lockFolder = folder.path,
                                                             .portsStayOpen = portsStayOpen});
    }

    // Chooses the device's ports (the only ones listed) and opens them; false on a refusal.
    [[nodiscard]] static bool Prepare(CUpdateSession& session) {
        EXPECT_EQ(session.ListOutputs().size(), 1u);
        EXPECT_EQ(session.ListInputs().size(), 1u);
        const auto locked = session.LockDevices(FirstPorts(session));
        EXPECT_FALSE(locked) << locked->text;
        const auto opened = locked ? locked : session.OpenPorts();
        EXPECT_FALSE(opened) << opened->text;
        return !opened;
    }
    [[nodiscard]] bool StartUpdate(CUpdateSession& session) {
        if (!Prepare(session)) {
            return false;
        }
        const auto started = session.Start(view->Completion());
        EXPECT_FALSE(started) << started->text;
        return !started;
    }

    // Whether another updater would be refused the port's device now.
    [[nodiscard]] bool Held(int portId, const std::string& server = {}) const {
        const DeviceKey key{
            .backend = "loopback", .server = server, .address = std::to_string(portId)};
        return !CDeviceLock::Acquire(folder.path, key).IsHeld();
    }
    [[nodiscard]] bool DeviceHeld() const {
        return Held(device->OutputId()) && Held(device->InputId());
    }
    [[nodiscard]] bool DeviceFree() const {
        return !Held(device->OutputId()) && !Held(device->InputId());
    }
    [[nodiscard]] bool PortsOpen() const {
        return device->Services()->IsOpen(device->OutputId()) &&
               device->Services()->IsOpen(device->InputId());
    }
    [[nodiscard]] bool PortsClosed() const {
        return !device->Services()->IsOpen(device->OutputId()) &&
               !device->Services()->IsOpen(device->InputId());
    }
    [[nodiscard]] bool WriteUnderWay() {
        return WaitUntil([this] {
            return device->With(
                [](sim::CDeviceSimulator& sim) { return sim.Counters().blocksWritten > 3; });
        });
    }
    [[nodiscard]] std::uint32_t MessagesReceived() {
        return device->With(
            [](sim::CDeviceSimulator& sim) { return sim.Counters().messagesReceived; });
    }

    ScratchFolder folder;
    CTestClock clock;
    // Outlives the sessions of a test, which call it until they end.
    std::unique_ptr<CRecordingView> view = std::make_unique<CRecordingView>();
    std::unique_ptr<CSimulatedDevice> device = std::make_unique<CSimulatedDevice>();
};

TEST_F(SessionTest, AnUpdateCompletesWithOneCompletionAndHoldsTheDeviceUntilItHasEnded) {
    for (const ModeCase& mode : kModes) {
        SCOPED_TRACE(mode.name);
        view = std::make_unique<CRecordingView>();
        device = std::make_unique<CSimulatedDevice>();
        const auto session = MakeSession(mode.portsStayOpen);
        ASSERT_TRUE(StartUpdate(*session));
        EXPECT_TRUE(session->IsBusy());
        ASSERT_TRUE(WriteUnderWay());
        EXPECT_TRUE(DeviceHeld()) << "held while blocks are written";

        ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
        const auto outcomes = view->Outcomes();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].result, UpdateOutcome::Result::Completed);
        ASSERT_TRUE(session->Outcome());
        EXPECT_EQ(session->Outcome()->result, UpdateOutcome::Result::Completed);
        EXPECT_TRUE(view->ErrorBoxes().empty());
        EXPECT_EQ(view->Unlocks(), 1);
        EXPECT_TRUE(
            device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
        // The tests run without a system bus: said once, and the update went on.
        EXPECT_EQ(view->SleepWarnings().size(), 1u);
        EXPECT_TRUE(view->InputLosses().empty()) << "our input dropped nothing";

        EXPECT_TRUE(PortsOpen());
        if (mode.portsStayOpen) {
            EXPECT_TRUE(DeviceFree()) << "let go when the update ended, the ports still open";
        } else {
            EXPECT_TRUE(DeviceHeld()) << "held until the ports are closed";
            session->CloseAfterUpdate();
            EXPECT_EQ(session->WaitClosed(-1, std::nullopt), CUpdateSession::CloseWait::Closed);
            EXPECT_TRUE(PortsClosed());
            EXPECT_TRUE(DeviceFree());
        }
        EXPECT_EQ(view->Outcomes().size(), 1u) << "the completion comes once";
    }
}

// The chosen ports are values: listing again between choosing and opening, while a device goes
// and a like-named one comes into its place in the list, locks and opens what was chosen.
TEST_F(SessionTest, ListingAgainBetweenChoosingAndOpeningChangesNothingOpened) {
    const auto services = std::make_shared<CLoopbackServices>();
    const int synthOut = services->AddOutput("Synth");
    const int synthIn = services->AddInput("Synth");
    device =
        std::make_unique<CSimulatedDevice>(services, sim::SimulatorConfig{}, "VARO Lyre Series");
    const auto session = MakeSessionOn(services);
    const std::vector<MidiPort> outs = session->ListOutputs();
    const std::vector<MidiPort> ins = session->ListInputs();
    ASSERT_EQ(outs.size(), 2u);
    ASSERT_EQ(ins.size(), 2u);
    const SessionPorts chosen{.out = outs[1], .in = ins[1]};  // the device, second in each list

    services->SetPresent(synthOut, false);
    services->SetPresent(synthIn, false);
    const int twinOut = services->AddOutput("VARO Lyre Series");
    const int twinIn = services->AddInput("VARO Lyre Series");
    const std::vector<MidiPort> relisted = session->ListOutputs();
    ASSERT_EQ(relisted.size(), 2u);
    EXPECT_EQ(relisted[1].name, "VARO Lyre Series (2)") << "the newcomer has the chosen place";
    (void)session->ListInputs();

    ASSERT_FALSE(session->LockDevices(chosen));
    EXPECT_TRUE(DeviceHeld());
    EXPECT_FALSE(Held(twinOut));
    EXPECT_FALSE(Held(twinIn));
    ASSERT_FALSE(session->OpenPorts());
    EXPECT_TRUE(PortsOpen());
    EXPECT_EQ(services->OpenCount(twinOut), 0);
    EXPECT_EQ(services->OpenCount(twinIn), 0);
    ASSERT_TRUE(session->Start(view->Completion()) == std::nullopt);
    ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
}

// Bytes our input's buffer dropped are told once the update has ended, with their count, and
// before the completion: the update itself went on as with any lost answer.
TEST_F(SessionTest, OurInputsOverrunsAreToldWhenTheUpdateEnds) {
    const auto session = MakeSession();
    ASSERT_TRUE(StartUpdate(*session));
    ASSERT_TRUE(WriteUnderWay());
    device->Services()->AddOverruns(device->InputId(), 97);
    ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
    const auto losses = view->InputLosses();
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_NE(losses[0].find("97 bytes overran its buffer"), std::string::npos) << losses[0];
    ASSERT_EQ(view->Outcomes().size(), 1u);
    EXPECT_EQ(view->Outcomes()[0].result, UpdateOutcome::Result::Completed);
}

// A device that floods us: a thousand identity requests after each of its first 300 replies.
// The dispatcher answers a few and lets the rest go, so the replies behind them are not held
// up; the update completes, and the flood is told once, when the update has ended. The next
// update, without a flood, tells nothing, though the port's counts go on across updates.
TEST_F(SessionTest, AFloodOfRequestsIsToldOnceAndTheUpdateCompletesAllTheSame) {
    sim::SimulatorConfig flooding;
    flooding.initialFlash = sim::InitialFlash::OldFirmware;
    flooding.faults.unsolicitedAfterReplies = {1, 300};
    flooding.faults.unsolicitedCount = 1000;
    device = std::make_unique<CSimulatedDevice>(flooding);
    const auto session = MakeSession();
    ASSERT_TRUE(StartUpdate(*session));
    ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
    ASSERT_EQ(view->Outcomes().size(), 1u);
    EXPECT_EQ(view->Outcomes()[0].result, UpdateOutcome::Result::Completed);
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
    auto losses = view->InputLosses();
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_NE(losses[0].find("requests of the device came faster than 40 a second and were not "
                             "answered"),
              std::string::npos)
        << losses[0];
    // Each burst is let through quickly enough that the queue never fills: the device's next
    // reply, behind it, is what the update waits for.
    EXPECT_NE(losses[0].find("0 messages found its queue full"), std::string::npos) << losses[0];

    device->With([](sim::CDeviceSimulator& sim) {
        sim.Faults().unsolicitedAfterReplies = {};
        return 0;
    });
    ASSERT_TRUE(StartUpdate(*session));
    ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
    ASSERT_EQ(view->Outcomes().size(), 2u);
    EXPECT_EQ(view->Outcomes()[1].result, UpdateOutcome::Result::Completed);
    EXPECT_EQ(view->InputLosses().size(), 1u) << "the first update's flood is not told again";
}

// A system bus that takes the connection and never answers. Start does not wait for it (the
// window's Execute must not): the update's own thread asks, gives up at the limit, warns once
// and only then sends its first message, and the update completes.
TEST_F(SessionTest, ASilentSystemBusHoldsTheUpdateBackOnItsOwnThreadAndNoLonger) {
    CSilentBus bus;
    ASSERT_EQ(bus.StartError(), "");
    bus.Export();
    const auto session = MakeSession();
    ASSERT_TRUE(StartUpdate(*session));
    ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
    ASSERT_EQ(view->Outcomes().size(), 1u);
    EXPECT_EQ(view->Outcomes()[0].result, UpdateOutcome::Result::Completed);
    EXPECT_EQ(view->SleepWarnings(),
              std::vector<std::string>{"Warning: sleep and shutdown are not held off during this "
                                       "update: the system bus did not answer within 1 s. Keep "
                                       "the computer awake until the update has ended."});
    EXPECT_NE(view->SleepWarningThread(), std::this_thread::get_id());
    EXPECT_EQ(view->Log(), (std::vector<std::string>{"sleep warning", "sent"}));
}

// Ctrl-C or the window closing while the sleep lock is still asked for: the update ends without
// a word and without a message.
TEST_F(SessionTest, AnAbortWhileTheSleepLockIsAskedForSendsNothing) {
    CSilentBus bus;
    ASSERT_EQ(bus.StartError(), "");
    bus.Export();
    const auto session = MakeSession(false);
    ASSERT_TRUE(StartUpdate(*session));
    session->Abort();
    ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
    ASSERT_EQ(view->Outcomes().size(), 1u);
    EXPECT_EQ(view->Outcomes()[0].result, UpdateOutcome::Result::Aborted);
    EXPECT_EQ(MessagesReceived(), 0u);
    EXPECT_TRUE(view->SleepWarnings().empty()) << "nothing is told after an abort";
    EXPECT_TRUE(view->ErrorBoxes().empty());
    session->CloseAfterUpdate();
    EXPECT_EQ(session->WaitClosed(-1, std::nullopt), CUpdateSession::CloseWait::Closed);
    EXPECT_TRUE(DeviceFree());
}

TEST_F(SessionTest, ASecondUpdateOnTheSameSessionRunsAfterTheFirst) {
    const auto session = MakeSession();
    ASSERT_TRUE(StartUpdate(*session));
    ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
    device->With([](sim::CDeviceSimulator& sim) {
        sim.Faults().notInUpdateMode = true;
        return 0;
    });
    ASSERT_TRUE(StartUpdate(*session));
    ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
    const auto outcomes = view->Outcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].result, UpdateOutcome::Result::Completed);
    ASSERT_EQ(outcomes[1].result, UpdateOutcome::Result::Failed);
    EXPECT_EQ(ErrorOf(*outcomes[1].failure), ErrorId::SetUpdateMode);
    EXPECT_TRUE(DeviceFree());
}

TEST_F(SessionTest, ADeviceThatVanishesMidUpdateEndsItWithTheDisconnectError) {
    for (const PortCase& c : kPorts) {
        SCOPED_TRACE(c.name);
        device = std::make_unique<CSimulatedDevice>();
        const std::size_t before = view->Outcomes().size();
        const auto session = MakeSession();
        ASSERT_TRUE(StartUpdate(*session));
        ASSERT_TRUE(WriteUnderWay());

        device->Services()->SetPresent(((*device).*c.port)(), false);
        const std::uint32_t sentWhenGone = MessagesReceived();
        ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
        const auto outcomes = view->Outcomes();
        ASSERT_EQ(outcomes.size(), before + 1);
        ASSERT_EQ(outcomes.back().result, UpdateOutcome::Result::Failed);
        EXPECT_EQ(ErrorOf(*outcomes.back().failure), ErrorId::DeviceDisconnected);
        EXPECT_EQ(outcomes.back().failure->phase, Phase::Write);
        EXPECT_EQ(view->ErrorBoxes().back(), ErrorId::DeviceDisconnected);
        // At most the send already under way when the device went; nothing after.
        EXPECT_LE(MessagesReceived(), sentWhenGone + 1);
        EXPECT_TRUE(DeviceFree());
    }
}

// The device's MIDI service misbehaves: a stall is told once a minute at most while the update
// goes on; ports that go with their service end it as the server gone, with a disconnect's status.
TEST_F(SessionTest, AServiceThatStallsIsToldAndOneThatEndsIsToldAsTheServerGone) {
    const std::size_t before = view->Outcomes().size();
    const auto session = MakeSession();
    ASSERT_TRUE(StartUpdate(*session));
    ASSERT_TRUE(WriteUnderWay());

    device->Services()->Stall(device->OutputId());
    device->Services()->Stall(device->OutputId());
    const auto stalls = view->Stalls();
    ASSERT_EQ(stalls.size(), 1U) << "told once, not at every stalled cycle";
    EXPECT_TRUE(stalls[0].starts_with("The JACK server has stopped running")) << stalls[0];
    EXPECT_TRUE(session->IsBusy()) << "the update goes on";

    device->Services()->SetServiceEnded(true);
    device->Services()->SetPresent(device->OutputId(), false);
    ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
    const auto outcomes = view->Outcomes();
    ASSERT_EQ(outcomes.size(), before + 1);
    ASSERT_EQ(outcomes.back().result, UpdateOutcome::Result::Failed);
    EXPECT_EQ(outcomes.back().failure->cause, Cause::ServiceGone);
    EXPECT_EQ(Describe(*outcomes.back().failure).exit, ExitCode::Disconnected);
    EXPECT_EQ(view->ErrorBoxes().back(), ErrorId::ServerStopped);
}

// A send that does not go out says why: the port's result reaches the failure and its hint, at
// the identity request (which fails at once) and mid-write (where the block's sends run out).
TEST_F(SessionTest, ASendThatDoesNotGoOutSaysWhyInTheFailure) {
    struct Case {
        MidiSendResult port;
        SendResult told;
        const char* says;
    };
    const Case cases[] = {
        {MidiSendResult::Gone, SendResult::Gone, "the output port had gone"},
        {MidiSendResult::Stalled, SendResult::Stalled, "the output stalled"},
        {MidiSendResult::TimedOut, SendResult::TimedOut, "took nothing within its limit"},
        {MidiSendResult::Refused, SendResult::Refused, "the output port refused it"},
    };
    for (const Case& c : cases) {
        for (const bool midWrite : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.says << (midWrite ? ", mid-write" : ", at once"));
            device = std::make_unique<CSimulatedDevice>();
            clock.SetTimeOutsExpire(false);
            const std::size_t before = view->Outcomes().size();
            const auto session = MakeSession();
            if (!midWrite) {
                device->Services()->SetSendResult(device->OutputId(), c.port);
            }
            ASSERT_TRUE(StartUpdate(*session));
            if (midWrite) {
                ASSERT_TRUE(WriteUnderWay());
                device->Services()->SetSendResult(device->OutputId(), c.port);
                clock.SetTimeOutsExpire(true);  // nothing answers a request that never left
            }
            ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
            const auto outcomes = view->Outcomes();
            ASSERT_EQ(outcomes.size(), before + 1);
            ASSERT_EQ(outcomes.back().result, UpdateOutcome::Result::Failed);
            const UpdateFailure& failure = *outcomes.back().failure;
            EXPECT_EQ(failure.send, c.told);
            EXPECT_EQ(failure.phase, midWrite ? Phase::Write : Phase::Identify);
            EXPECT_EQ(failure.cause, midWrite ? Cause::TimedOut : Cause::SendFailed);
            EXPECT_EQ(failure.limit, midWrite ? Limit::BlockSends : Limit::None);
            // The error box stays the system's own; the hint adds why.
            EXPECT_EQ(view->ErrorBoxes().back(), ErrorOf(failure));
            EXPECT_EQ(FailureName(failure), midWrite ? "timeout-block" : "cant-open-midi-out");
            EXPECT_NE(FailureHint(failure).find(c.says), std::string::npos) << FailureHint(failure);
        }
    }
    clock.SetTimeOutsExpire(false);
}

// The output's sends wait on the session's clock: a send that stalls waits out its limit there.
TEST_F(SessionTest, SendsWaitOnTheSessionsClock) {
    device = std::make_unique<CSimulatedDevice>();
    const std::size_t before = view->Outcomes().size();
    const auto session = MakeSession();
    device->Services()->SetSendResult(device->OutputId(), MidiSendResult::Stalled, 30ms);
    const std::chrono::microseconds waitedBefore = clock.BackendWaited();
    ASSERT_TRUE(StartUpdate(*session));
    ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
    ASSERT_EQ(view->Outcomes().size(), before + 1);
    EXPECT_EQ(view->Outcomes().back().failure->send, SendResult::Stalled);
    EXPECT_EQ(clock.BackendWaited() - waitedBefore, 30ms);
}

// The start of an update clears what the engine was told before: a device gone between the
// opening and the start must still end the update with its own error, before anything is sent.
TEST_F(SessionTest, ADeviceThatVanishesBeforeTheUpdateStartsIsToldAtOnce) {
    for (const PortCase& c : kPorts) {
        SCOPED_TRACE(c.name);
        device = std::make_unique<CSimulatedDevice>();
        const std::size_t before = view->Outcomes().size();
        const auto session = MakeSession();
        ASSERT_TRUE(Prepare(*session));
        device->Services()->SetPresent(((*device).*c.port)(), false);
        ASSERT_FALSE(session->Start(view->Completion()));

        ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
        const auto outcomes = view->Outcomes();
        ASSERT_EQ(outcomes.size(), before + 1);
        ASSERT_EQ(outcomes.back().result, UpdateOutcome::Result::Failed);
        EXPECT_EQ(ErrorOf(*outcomes.back().failure), ErrorId::DeviceDisconnected);
        EXPECT_EQ(outcomes.back().failure->phase, Phase::Identify);
        EXPECT_EQ(MessagesReceived(), 0u);
    }
}

TEST_F(SessionTest, AnAbortEndsTheUpdateQuietlyAndTheCloseLetsEverythingGo) {
    const auto session = MakeSession(false);
    ASSERT_TRUE(StartUpdate(*session));
    ASSERT_TRUE(WriteUnderWay());
    session->Abort();
    ASSERT_TRUE(WaitUntil([&] { return !session->IsBusy(); }));
    ASSERT_EQ(view->Outcomes().size(), 1u);
    EXPECT_EQ(view->Outcomes()[0].result, UpdateOutcome::Result::Aborted);
    EXPECT_TRUE(view->ErrorBoxes().empty()) << "nothing is shown after an abort";

    session->CloseAfterUpdate();
    EXPECT_EQ(session->WaitClosed(-1, std::nullopt), CUpdateSession::CloseWait::Closed);
    EXPECT_TRUE(PortsClosed());
    EXPECT_TRUE(DeviceFree());
    EXPECT_FALSE(device->With([](sim::CDeviceSimulator& sim) { return sim.Finished(); }));
}

// The window closing in the middle: ports, devices and the sleep hold go at once, and the
// session's end waits for the worker.
TEST_F(SessionTest, LeavingMidUpdateClosesAndLetsGoAtOnce) {
    auto session = MakeSession();
    ASSERT_TRUE(StartUpdate(*session));
    ASSERT_TRUE(WriteUnderWay());
    session->Leave();
    EXPECT_TRUE(DeviceFree());
    // A send under way keeps the output until it returns.
    EXPECT_TRUE(WaitUntil([this] { return PortsClosed(); }));
    session.reset();
    ASSERT_EQ(view->Outcomes().size(), 1u);
    EXPECT_EQ(view->Outcomes()[0].result, UpdateOutcome::Result::Aborted);
}

TEST_F(SessionTest, RefusalsSayWhyAndLeaveNothingOpenOrHeld) {
    struct Case {
        const char* name;
        // What goes wrong between the listing and the locking.
        void (*arrange)(CSimulatedDevice& device, std::vector<CDeviceLock>& others,
                        const fs::path& folder);
        SessionRefusalKind kind;
        std::string text;
        std::string reason;
        bool outputOpen;  // opened before the input failed; the next opening starts afresh
    };
    const std::string notThere =
        "The port is not there (any more): is the device plugged in "
        "and powered?";
    const Case cases[] = {
        {"device held by another updater",
         [](CSimulatedDevice& d, std::vector<CDeviceLock>& others, const fs::path& locks) {
             others.push_back(CDeviceLock::Acquire(
                 locks, d.Services()->KeyOf(d.Services()->PortOf(d.InputId()))));
         },
         SessionRefusalKind::DeviceInUse,
         "The MIDI device 2 is in use by another updater (process " + std::to_string(::getpid()) +
             ").",
         "", false},
        {"output gone",
         [](CSimulatedDevice& d, std::vector<CDeviceLock>&, const fs::path&) {
             d.Services()->SetPresent(d.OutputId(), false);
         },
         SessionRefusalKind::CantOpenMidiOut, "Can't open MIDI Out device.", notThere, false},
        {"input gone",
         [](CSimulatedDevice& d, std::vector<CDeviceLock>&, const fs::path&) {
             d.Services()->SetPresent(d.InputId(), false);
         },
         SessionRefusalKind::CantOpenMidiIn, "Can't open MIDI In device.", notThere, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_unique<CSimulatedDevice>();
        const auto session = MakeSession();
        ASSERT_EQ(session->ListOutputs().size(), 1u);
        ASSERT_EQ(session->ListInputs().size(), 1u);
        std::vector<CDeviceLock> others;
        c.arrange(*device, others, folder.path);

        auto refusal = session->LockDevices(FirstPorts(*session));
        if (!refusal) {
            refusal = session->OpenPorts();
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind, c.kind);
        EXPECT_EQ(refusal->text, c.text);
        EXPECT_EQ(refusal->reason, c.reason);
        others.clear();
        EXPECT_EQ(device->Services()->IsOpen(device->OutputId()), c.outputOpen);
        EXPECT_FALSE(device->Services()->IsOpen(device->InputId()));
        EXPECT_TRUE(DeviceFree());
        EXPECT_FALSE(session->IsBusy());
    }
    EXPECT_EQ(MessagesReceived(), 0u);
    EXPECT_TRUE(view->Outcomes().empty());
}

// With no descriptor left for its wake-up the pump can't run, and no reply would reach the
// worker: the update is refused instead of running into its time-outs.
TEST_F(SessionTest, APumpThatCannotStartRefusesTheUpdate) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
#endif
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    const int lowestFree = ::dup(STDERR_FILENO);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = limits;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    auto session = MakeSession();  // its wake-ups find no descriptor
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);

    EXPECT_FALSE(session->StartPump());
    ASSERT_EQ(session->ListOutputs().size(), 1u);
    ASSERT_EQ(session->ListInputs().size(), 1u);
    ASSERT_FALSE(session->LockDevices(FirstPorts(*session)));
    const auto refusal = session->OpenPorts();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, SessionRefusalKind::CantStart);
    EXPECT_EQ(refusal->text, "Can't start the reply dispatcher.");
    EXPECT_EQ(SessionRefusalName(refusal->kind), "cant-start");
    EXPECT_TRUE(DeviceFree());
    EXPECT_FALSE(session->IsBusy());
    EXPECT_EQ(MessagesReceived(), 0u);
}

// Two JACK servers, each with a device of the same name and address: two devices, which two
// sessions update side by side; a third session on either server is refused.
TEST_F(SessionTest, LikeNamedDevicesOfTwoServersAreLockedApart) {
    const auto servicesOf = [](const char* server) {
        auto services = std::make_shared<CLoopbackServices>();
        services->SetServerName(server);
        return services;
    };
    const auto first = servicesOf("default");
    const auto second = servicesOf("studio");
    CSimulatedDevice firstDevice(first, {}, "VARO Lyre Series");
    CSimulatedDevice secondDevice(second, {}, "VARO Lyre Series");
    ASSERT_EQ(firstDevice.OutputId(), secondDevice.OutputId());

    const auto a = MakeSessionOn(first);
    const auto b = MakeSessionOn(second);
    for (CUpdateSession* session : {a.get(), b.get()}) {
        ASSERT_EQ(session->ListOutputs().size(), 1u);
        ASSERT_EQ(session->ListInputs().size(), 1u);
        EXPECT_EQ(AddressText(session->ListOutputs()[0].address), "1");
        EXPECT_FALSE(session->LockDevices(FirstPorts(*session)));
    }
    EXPECT_TRUE(Held(firstDevice.OutputId(), "default"));
    EXPECT_TRUE(Held(secondDevice.OutputId(), "studio"));

    const auto third = MakeSessionOn(second);
    ASSERT_EQ(third->ListOutputs().size(), 1u);
    ASSERT_EQ(third->ListInputs().size(), 1u);
    const auto refusal = third->LockDevices(FirstPorts(*third));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, SessionRefusalKind::DeviceInUse);
}

// A listing of several ports, as Prepare is given or finds them: outputs "Synth", "VARO Lyre
// Series", "USB Audio Device" and "VARO Lyre Series (2)"; inputs "USB Audio Device" and "Synth".
class PrepareTest : public SessionTest {
protected:
    PrepareTest() {
        for (const char* name :
             {"Synth", "VARO Lyre Series", "USB Audio Device", "VARO Lyre Series (2)"}) {
            outIds.push_back(services->AddOutput(name));
        }
        for (const char* name : {"USB Audio Device", "Synth"}) {
            inIds.push_back(services->AddInput(name));
        }
    }
    std::unique_ptr<CUpdateSession> MakePrepareSession(
        int instance, std::shared_ptr<const CFirmwareSet> firmware) {
        return std::make_unique<CUpdateSession>(*view, clock,
                                                SessionSetup{.services = services,
                                                             .firmware = std::move(firmware),
                                                             .sleepHolder = "session-test",
                                                             .lockFolder = folder.path,
                                                             .instance = instance});
    }
    [[nodiscard]] bool NothingHeldOrOpen() const {
        for (const std::vector<int>* ids : {&outIds, &inIds}) {
            for (const int id : *ids) {
                if (Held(id) || services->IsOpen(id)) {
                    return false;
                }
            }
        }
        return true;
    }
    // Six images that are not the test images.
    static std::shared_ptr<const CFirmwareSet> RealFirmware(const CFirmwareFolder& folder) {
        auto loaded = CFirmwareSet::LoadFolder(folder.Path());
        return std::get<std::shared_ptr<const CFirmwareSet>>(std::move(loaded));
    }

    std::shared_ptr<CLoopbackServices> services = std::make_shared<CLoopbackServices>();
    std::vector<int> outIds;
    std::vector<int> inIds;
    CFirmwareFolder real{7};
};

// Every view's choice comes to the same ports: a port as the view listed it, one found by its
// name, address or place in a fresh listing, or the highest place with the copy's preferred name.
TEST_F(PrepareTest, ChoosesThePortsAsGivenByTextOrByThePreferredNamesAndHoldsTheirDevices) {
    const MidiPort synthOut = services->PortOf(outIds[0]);
    struct Case {
        const char* name;
        int instance;
        UpdateChoice choice;
        int out, in;  // the places of the ports prepared
        bool outPreferred, inPreferred;
    };
    const Case cases[] = {
        {"both preferred: the highest place wins", 1, {}, 2, 0, true, true},
        {"the second copy prefers the names that carry its number",
         2,
         {.out = PreferredPort{}, .in = NamedPort{"Synth"}},
         3,
         1,
         true,
         false},
        {"by name and by place",
         1,
         {.out = NamedPort{"Synth"}, .in = NamedPort{"1"}},
         0,
         1,
         false,
         false},
        {"by address",
         1,
         {.out = NamedPort{AddressText(services->PortOf(outIds[1]).address)},
          .in = PreferredPort{}},
         1,
         0,
         false,
         true},
        {"as listed",
         1,
         {.out = std::optional(synthOut), .in = PreferredPort{}},
         0,
         0,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = MakePrepareSession(c.instance, RealFirmware(real));
        const auto prepared = session->Prepare(c.choice);
        ASSERT_TRUE(std::holds_alternative<PreparedUpdate>(prepared))
            << std::get<SessionRefusal>(prepared).text;
        const PreparedUpdate& ready = std::get<PreparedUpdate>(prepared);
        ASSERT_TRUE(ready.ports.out && ready.ports.in);
        EXPECT_EQ(*ready.ports.out, services->PortOf(outIds[static_cast<std::size_t>(c.out)]));
        EXPECT_EQ(*ready.ports.in, services->PortOf(inIds[static_cast<std::size_t>(c.in)]));
        EXPECT_EQ(ready.outPreferred, c.outPreferred);
        EXPECT_EQ(ready.inPreferred, c.inPreferred);
        EXPECT_TRUE(Held(outIds[static_cast<std::size_t>(c.out)]));
        EXPECT_TRUE(Held(inIds[static_cast<std::size_t>(c.in)]));
        // A list shows the same preselection as the update takes.
        EXPECT_EQ(session->PreselectedPlace(session->ListOutputs()), c.instance == 1 ? 2 : 3);
    }
    EXPECT_TRUE(NothingHeldOrOpen()) << "each session let its devices go";
}

// Each rule refuses before the next is looked at, and a refusal leaves nothing held or open.
TEST_F(PrepareTest, RefusesTestImagesPortsNotFoundAndHeldDevicesLeavingNothingHeld) {
    CFirmwareFolder copies(9);
    for (const ImageInfo& info : kImageInfos) {
        copies.WritePlaceholder(info.id);
    }
    struct Case {
        const char* name;
        bool placeholder;
        bool allowPlaceholder;
        bool listingHung;
        bool heldElsewhere;
        int instance;
        PortPick out, in;
        SessionRefusalKind kind;
        std::optional<PortDirection> direction;
    };
    const Case cases[] = {
        {"test images, not allowed", true, false, false, false, 1, NamedPort{"nowhere"},
         PreferredPort{}, SessionRefusalKind::PlaceholderFirmware, std::nullopt},
        {"no port by that name", false, false, false, false, 1, NamedPort{"nowhere"},
         PreferredPort{}, SessionRefusalKind::PortNotChosen, PortDirection::Output},
        {"a place past the end", false, false, false, false, 1, PreferredPort{}, NamedPort{"2"},
         SessionRefusalKind::PortNotChosen, PortDirection::Input},
        {"no preferred name for this copy", true, true, false, false, 3, NamedPort{"Synth"},
         PreferredPort{}, SessionRefusalKind::PortNotChosen, PortDirection::Input},
        {"missing from a listing that could not reach JACK", false, false, true, false, 1,
         NamedPort{"nowhere"}, PreferredPort{}, SessionRefusalKind::CantOpenMidiOut, std::nullopt},
        {"held by another updater", false, false, false, true, 1, PreferredPort{}, PreferredPort{},
         SessionRefusalKind::DeviceInUse, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = MakePrepareSession(
            c.instance, c.placeholder ? RealFirmware(copies) : RealFirmware(real));
        services->SetListingFailure(c.listingHung ? MidiOpenFailure::ServerHung
                                                  : MidiOpenFailure::None);
        std::vector<CDeviceLock> others;
        if (c.heldElsewhere) {
            others.push_back(
                CDeviceLock::Acquire(folder.path, services->KeyOf(services->PortOf(inIds[0]))));
        }
        const auto prepared =
            session->Prepare({.out = c.out, .in = c.in, .allowPlaceholder = c.allowPlaceholder});
        ASSERT_TRUE(std::holds_alternative<SessionRefusal>(prepared));
        const SessionRefusal& refusal = std::get<SessionRefusal>(prepared);
        EXPECT_EQ(refusal.kind, c.kind) << refusal.text;
        EXPECT_EQ(refusal.direction, c.direction);
        if (c.kind == SessionRefusalKind::PlaceholderFirmware) {
            EXPECT_EQ(refusal.text, PlaceholderFirmwareText());
        }
        if (c.kind == SessionRefusalKind::PortNotChosen) {
            EXPECT_EQ(refusal.listed, c.direction == PortDirection::Output ? session->ListOutputs()
                                                                           : session->ListInputs());
        }
        others.clear();
        EXPECT_TRUE(NothingHeldOrOpen());
    }
}

}  // namespace
}  // namespace ferd::test
