// The session's wiring: locks before ports, ports before the pump, the sleep hold and the
// disconnect word before the worker, and the close on one thread after it.
#include "session/update_session.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "engine/port_preselection.h"
#include "platform/default_lock_folder.h"
#include "platform/waitable.h"
#include "protocol/message_parsers.h"
#include "session/engine_send_result.h"

namespace ferd {
namespace {

using Clock = std::chrono::steady_clock;

// A server that stalls every cycle (one client stopped) would be told every few seconds.
constexpr std::chrono::seconds kServiceStallRepeat{60};
constexpr std::string_view kServiceStalledText =
    "The JACK server has stopped running: it ran no cycle for 2 s, so nothing reaches the device "
    "and nothing comes back. A JACK program that was stopped or hangs (a synchronous server waits "
    "for each of its clients) or an overloaded computer can cause it; check the JACK programs. "
    "The update goes on within its limits.";

std::string StrangerWarning(const StrangerEvent& event) {
    const char* where = "the device's MIDI input";
    switch (event.place) {
        case StrangerPlace::OurInput:
            where = "this updater's MIDI input";
            break;
        case StrangerPlace::OurOutput:
            where = "this updater's MIDI output";
            break;
        case StrangerPlace::DeviceInput:
            break;
    }
    std::string text = "Another program (" + event.port + ") connected to " + where;
    if (!event.cut) {
        return text + " and could not be cut off; the update stops.";
    }
    if (event.cameBack) {
        return text + " again after it was cut off; the update stops.";
    }
    return text + "; it was cut off, and what the device answered meanwhile is read back.";
}

}  // namespace

CUpdateSession::CUpdateSession(ISessionView& view, IClock& clock, SessionSetup setup)
    : m_View(view),
      m_Setup(std::move(setup)),
      m_Out(m_Setup.services),
      m_In(m_Setup.services),
      m_Engine(*this, clock, m_Setup.firmware) {
    // Sends wait on the engine's clock, so that the time an output stalls is the time the engine
    // counts against its limits.
    m_Out.SetWaitClock(clock);
    // Told on a thread of the MIDI backend, before or during an update: the running update ends
    // at its current wait. A word from before the update began is told again at its first send
    // (SendSysEx), since the start of an update clears what the engine was told.
    m_Out.SetDeviceGoneHandler([this] { OnDeviceGone(); });
    m_In.SetDeviceGoneHandler([this] { OnDeviceGone(); });
    // Only the device talks to us and only we talk to the device: another program's connection
    // is cut by the port and told here.
    m_Out.SetStrangerHandler([this](const StrangerEvent& event) { OnStranger(event); });
    m_In.SetStrangerHandler([this](const StrangerEvent& event) { OnStranger(event); });
    // A server that stops running holds every message back: told, while the update's limits
    // count the time it stands still.
    m_Out.SetServiceStallHandler([this] { OnServiceStalled(); });
}

CUpdateSession::~CUpdateSession() {
    Abort();
    m_Pump.Stop();
    // The closer joins the workers when it runs.
    if (m_Closer.joinable()) {
        m_Closer.join();
    }
    JoinWorkers(true);
    // No gone handler may reach the engine once it has gone.
    ClosePorts();
    LetGo();
}

std::vector<MidiPort> CUpdateSession::ListOutputs() {
    if (!m_Setup.services) {
        return {};
    }
    return ListPorts(*m_Setup.services, PortDirection::Output, m_Setup.listing);
}

std::vector<MidiPort> CUpdateSession::ListInputs() {
    if (!m_Setup.services) {
        return {};
    }
    return ListPorts(*m_Setup.services, PortDirection::Input, m_Setup.listing);
}

std::optional<SessionRefusal> CUpdateSession::ListingRefusal(PortDirection direction) const {
    if (!m_Setup.services) {
        return std::nullopt;
    }
    const MidiOpenFailure failure = m_Setup.services->ListingFailure();
    if (failure == MidiOpenFailure::None) {
        return std::nullopt;
    }
    return OpenRefusal(
        direction == PortDirection::Output ? ErrorId::CantOpenMidiOut : ErrorId::CantOpenMidiIn,
        failure);
}

int CUpdateSession::PreselectedPlace(const std::vector<MidiPort>& ports) const {
    std::vector<std::string> names;
    names.reserve(ports.size());
    for (const MidiPort& port : ports) {
        names.push_back(port.name);
    }
    return PreselectPort(names, m_Setup.instance);
}

std::variant<PreparedUpdate, SessionRefusal> CUpdateSession::Prepare(const UpdateChoice& choice) {
    auto chosen = Choose(choice);
    if (const auto* ready = std::get_if<PreparedUpdate>(&chosen)) {
        if (auto refusal = LockDevices(ready->ports)) {
            return *std::move(refusal);
        }
    }
    return chosen;
}

std::variant<PreparedUpdate, SessionRefusal> CUpdateSession::Choose(const UpdateChoice& choice) {
    if (auto refusal = PlaceholderRefusal(Firmware(), choice.allowPlaceholder)) {
        return *std::move(refusal);
    }
    const auto listed = [](const PortPick& pick) {
        return !std::holds_alternative<std::optional<MidiPort>>(pick);
    };
    std::vector<MidiPort> outs;
    std::vector<MidiPort> ins;
    if (listed(choice.out) || listed(choice.in)) {
        outs = ListOutputs();
        ins = ListInputs();
    }
    PreparedUpdate prepared;
    const auto take = [this](const PortPick& pick, PortDirection direction,
                             const std::vector<MidiPort>& ports, std::optional<MidiPort>& port,
                             bool& preferred) -> std::optional<SessionRefusal> {
        if (const auto* given = std::get_if<std::optional<MidiPort>>(&pick)) {
            port = *given;
            return std::nullopt;
        }
        if (const auto* named = std::get_if<NamedPort>(&pick)) {
            port = FindPort(named->text, ports);
        } else if (const int place = PreselectedPlace(ports); place >= 0) {
            port = ports[static_cast<std::size_t>(place)];
            preferred = true;
        }
        if (port) {
            return std::nullopt;
        }
        // A port missing from a listing that could not reach JACK may be one of JACK's.
        if (auto hung = ListingRefusal(direction)) {
            return hung;
        }
        return NotChosenRefusal(direction, ports);
    };
    if (auto refusal = take(choice.out, PortDirection::Output, outs, prepared.ports.out,
                            prepared.outPreferred)) {
        return *std::move(refusal);
    }
    if (auto refusal =
            take(choice.in, PortDirection::Input, ins, prepared.ports.in, prepared.inPreferred)) {
        return *std::move(refusal);
    }
    return prepared;
}

std::optional<SessionRefusal> CUpdateSession::ListingGap() const {
    if (!m_Setup.services) {
        return std::nullopt;
    }
    const MidiOpenFailure failure = m_Setup.services->ListingFailure();
    if (failure == MidiOpenFailure::None) {
        return std::nullopt;
    }
    return SessionRefusal{
        .kind = SessionRefusalKind::JackNotAnswering,
        .text = "The JACK ports are not listed: " + std::string(MidiOpenFailureText(failure)) + ".",
        .reason = {},
        .hint = MidiOpenFailureHint(failure),
        .failure = std::nullopt};
}

bool CUpdateSession::StartPump() {
    return m_Pump.IsRunning() || m_Pump.Start(m_In, [this] { m_Engine.ProcessReplies(); });
}

std::optional<SessionRefusal> CUpdateSession::LockDevices(SessionPorts ports) {
    if (m_bBusy.load()) {
        return StartRefusal();  // its devices stay held
    }
    m_Chosen = std::move(ports);
    std::vector<DeviceKey> keys;
    for (const std::optional<MidiPort>& port : {m_Chosen.out, m_Chosen.in}) {
        if (port && m_Setup.services) {
            keys.push_back(m_Setup.services->KeyOf(*port));
        }
    }
    const std::filesystem::path folder =
        m_Setup.lockFolder ? *m_Setup.lockFolder : DefaultLockFolder();
    const std::lock_guard lock(m_HoldMutex);
    m_DeviceLocks = CDeviceLockSet::Acquire(folder, keys);
    if (const CDeviceLock* refused = m_DeviceLocks.Refused()) {
        SessionRefusal refusal = LockRefusal(*refused);
        m_DeviceLocks.Release();
        return refusal;
    }
    return std::nullopt;
}

std::optional<SessionRefusal> CUpdateSession::OpenPorts() {
    if (m_bBusy.load()) {
        return StartRefusal();
    }
    const auto refuse = [this](SessionRefusal refusal) {
        LetGo();
        return refusal;
    };
    // Every update opens the devices afresh.
    m_Out.Close();
    if (!m_Chosen.out) {
        return refuse(OpenRefusal(ErrorId::CantOpenMidiOut, MidiOpenFailure::NoSuchPort));
    }
    if (!m_Out.Open(*m_Chosen.out)) {
        return refuse(OpenRefusal(ErrorId::CantOpenMidiOut, m_Out.LastOpenFailure()));
    }
    m_In.Close();
    if (!m_Chosen.in) {
        return refuse(OpenRefusal(ErrorId::CantOpenMidiIn, MidiOpenFailure::NoSuchPort));
    }
    if (!m_In.Open(*m_Chosen.in)) {
        return refuse(OpenRefusal(ErrorId::CantOpenMidiIn, m_In.LastOpenFailure()));
    }
    // Without the pump no reply would reach the worker, whose waits would all run out.
    if (!StartPump()) {
        return refuse(DispatcherRefusal());
    }
    return std::nullopt;
}

std::optional<SessionRefusal> CUpdateSession::Start(Completion completion) {
    if (m_bBusy.load()) {
        return StartRefusal();
    }
    // Without its wake-up the close after the update could not be waited for.
    if (!m_Closed.Valid()) {
        LetGo();
        return StartRefusal();
    }
    JoinWorkers(false);
    m_LossAtStart = LossSoFar();
    m_bBusy.store(true);
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_Workers.push_back({std::thread([this, done, ended = std::move(completion)] {
                                 Work(ended);
                                 done->store(true);
                             }),
                             done});
    } catch (const std::system_error&) {
        m_bBusy.store(false);
        LetGo();
        return StartRefusal();
    }
    return std::nullopt;
}

InputLoss CUpdateSession::LossSoFar() {
    return {.overrunBytes = m_In.OverrunBytes(),
            .queueFull = m_In.LostMessages(),
            .unanswered = m_Engine.State().Unanswered()};
}

void CUpdateSession::Work(const Completion& completion) {
    HoldOffSleep();
    // Aborted meanwhile: it ends before its first message.
    const UpdateOutcome outcome = m_Engine.RunUpdate();
    // Only this update's: the counts go on across the updates of a window.
    if (const std::string lost = InputLossWarning(LossSoFar().Since(m_LossAtStart));
        !lost.empty()) {
        m_View.OnInputLost(lost);
    }
    if (m_Setup.portsStayOpen) {
        LetGo();  // the update has ended, whichever way
    }
    m_bBusy.store(false);
    if (completion) {
        completion(outcome);
    }
}

void CUpdateSession::HoldOffSleep() {
    // Here, not on the thread that starts the update: a system bus that does not answer holds
    // the update back kSleepInhibitTimeout at most, and never the window or Ctrl-C.
    CSleepInhibitor hold =
        CSleepInhibitor::Take(m_Setup.sleepHolder, kSleepInhibitTimeout, m_Aborted.Waitable());
    {
        // Checked under the lock that Leave's let-go takes after its abort: either that let-go
        // finds the lock here, or this finds the abort.
        const std::lock_guard lock(m_HoldMutex);
        if (m_Engine.IsAborted()) {
            return;  // hold goes with this scope
        }
        if (hold.IsHeld()) {
            m_SleepHold = std::move(hold);
            return;
        }
    }
    m_View.OnSleepNotHeld(SleepNotHeldWarning(hold));
}

void CUpdateSession::JoinWorkers(bool every) {
    std::erase_if(m_Workers, [every](Worker& worker) {
        if (!every && !worker.done->load()) {
            return false;
        }
        worker.thread.join();
        return true;
    });
}

void CUpdateSession::Abort() {
    m_Engine.Abort();
    m_Aborted.Raise();
}

void CUpdateSession::Leave() {
    ClosePorts();
    // A worker waiting for a reply or for the sleep lock wakes and ends without a word.
    Abort();
    // Nothing more reaches the closed ports: another updater may take the devices.
    LetGo();
}

void CUpdateSession::CloseAfterUpdate() {
    if (m_CloseBy) {
        return;
    }
    m_CloseBy = Clock::now() + kSessionCloseLimit;
    const auto close = [this] {
        JoinWorkers(true);
        m_Pump.Stop();
        ClosePorts();
        // The ports are closed: another updater may take the devices.
        LetGo();
        m_Closed.Raise();
    };
    try {
        m_Closer = std::thread(close);
    } catch (const std::system_error&) {
        close();  // without a thread of its own the close is not bounded, but it happens
    }
}

CUpdateSession::CloseWait CUpdateSession::WaitClosed(NativeWaitable interrupt,
                                                     std::optional<Clock::time_point> by) {
    const Clock::time_point closeBy = m_CloseBy.value_or(Clock::now());
    const Clock::time_point endBy = by ? std::min(*by, closeBy) : closeBy;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(endBy - Clock::now());
    const std::array<NativeWaitable, 2> waitables{m_Closed.Waitable(), interrupt};
    const WaitAnyResult woken = WaitAny(waitables, std::max(left, std::chrono::milliseconds(0)));
    const bool closed = woken.status == WaitAnyStatus::Ready && woken.index == 0;
    if (closed && m_Closer.joinable()) {
        // The closer has ended (it joined the workers first): join it, so that whatever the
        // workers touched is the caller's again, ordered by the join, not by the wake-up.
        m_Closer.join();
    }
    if (closed || woken.status == WaitAnyStatus::Failed) {
        // Closed, or a wait that failed: the destructor's join waits for the close alone.
        return CloseWait::Closed;
    }
    if (woken.status == WaitAnyStatus::TimedOut) {
        return CloseWait::TimedOut;
    }
    return CloseWait::Interrupted;
}

SendResult CUpdateSession::SendSysEx(std::span<const std::uint8_t> message) {
    // A device that went before this update began was told to an engine whose start then
    // cleared the word: tell it again, and send nothing to a device that has gone.
    if (DeviceGone()) {
        m_Engine.NotifyDeviceGone();
        m_View.OnSent(message, false);
        return SendResult::Gone;
    }
    const SendResult result = EngineSendResult(m_Out.SendLongMessage(message));
    m_View.OnSent(message, result == SendResult::Sent);
    return result;
}

std::optional<std::span<const std::uint8_t>> CUpdateSession::GetFrontMessage() {
    const auto message = m_In.GetFrontMessage();
    if (message) {
        m_View.OnReceived(*message);  // the dispatcher takes each message once, then pops it
        if (m_bIdentifying.load()) {
            NoteIdentity(*message);
        }
    }
    return message;
}

void CUpdateSession::NoteIdentity(std::span<const std::uint8_t> message) {
    const auto reply = ParseIdentityReply(message);
    if (!reply) {
        return;
    }
    {
        const std::lock_guard lock(m_IdentityMutex);
        if (m_Identity) {
            return;  // the first answer is the one told
        }
        m_Identity =
            DeviceIdentity{.code = reply->code, .revision = ParseIdentityRevision(message)};
    }
    m_Identified.Raise();
}

IdentifyResult CUpdateSession::Identify(std::chrono::milliseconds limit, NativeWaitable interrupt) {
    using End = IdentifyResult::End;
    if (m_bBusy.load()) {
        return {.end = End::Busy, .identity = std::nullopt};
    }
    if (!m_Identified.Valid()) {
        return {.end = End::SendFailed, .identity = std::nullopt};
    }
    {
        const std::lock_guard lock(m_IdentityMutex);
        m_Identity.reset();
    }
    m_Identified.Clear();
    m_bIdentifying.store(true);
    struct Disarm {
        std::atomic<bool>& flag;
        ~Disarm() { flag.store(false); }
    } disarm{m_bIdentifying};
    if (DeviceGone()) {
        return {.end = End::DeviceGone, .identity = std::nullopt};
    }
    std::array<std::uint8_t, kIdentityRequestSize> request{};
    const std::size_t size = BuildIdentityRequest(request);
    const std::span<const std::uint8_t> message(request.data(), size);
    const bool sent = size > 0 && m_Out.SendLongMessage(message) == MidiSendResult::Sent;
    m_View.OnSent(message, sent);
    if (!sent) {
        return {.end = DeviceGone() ? End::DeviceGone : End::SendFailed, .identity = std::nullopt};
    }
    const Clock::time_point by = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(by - Clock::now());
        const std::array<NativeWaitable, 2> waitables{m_Identified.Waitable(), interrupt};
        const WaitAnyResult woken =
            WaitAny(waitables, std::max(left, std::chrono::milliseconds(0)));
        if (woken.status == WaitAnyStatus::Ready && woken.index == 1) {
            return {.end = End::Interrupted, .identity = std::nullopt};
        }
        if (woken.status == WaitAnyStatus::Ready) {
            m_Identified.Clear();
        }
        {
            const std::lock_guard lock(m_IdentityMutex);
            if (m_Identity) {
                return {.end = End::Answered, .identity = m_Identity};
            }
        }
        if (DeviceGone()) {
            return {.end = End::DeviceGone, .identity = std::nullopt};
        }
        if (woken.status != WaitAnyStatus::Ready) {
            return {.end = End::NoAnswer, .identity = std::nullopt};  // timed out, or can't wait
        }
    }
}

void CUpdateSession::PopFrontMessage() {
    m_In.PopFrontMessage();
}

void CUpdateSession::OnDeviceGone() {
    m_Engine.NotifyDeviceGone();
    m_Identified.Raise();  // a device asked who it is will not answer now
}

void CUpdateSession::OnStranger(const StrangerEvent& event) {
    // Cut at once, its answers are doubted through the ports' counts; one that comes back, or
    // that could not be cut, stops the update before its next request.
    const bool stop = event.cameBack || !event.cut;
    m_Engine.NotifyStranger(stop);
    m_View.OnStranger(StrangerWarning(event));
}

void CUpdateSession::OnServiceStalled() {
    if (!m_bBusy.load()) {
        return;  // between updates nothing waits for it
    }
    {
        const std::lock_guard lock(m_StallMutex);
        const Clock::time_point now = Clock::now();
        if (m_LastStallTold && now - *m_LastStallTold < kServiceStallRepeat) {
            return;
        }
        m_LastStallTold = now;
    }
    m_View.OnServiceStalled(std::string(kServiceStalledText));
}

void CUpdateSession::ClosePorts() {
    std::unique_lock<std::mutex> turn;
    if (m_Setup.closeTurn) {
        turn = std::unique_lock(*m_Setup.closeTurn);
    }
    m_Out.Close();
    m_In.Close();
}

void CUpdateSession::LetGo() {
    const std::lock_guard lock(m_HoldMutex);
    m_SleepHold.Release();
    m_DeviceLocks.Release();
}

}  // namespace ferd
