// CUpdateSession: one update for both front ends. It owns the device's two ports, the reply
// pump, the device locks, the sleep hold, the disconnect wiring, the worker with its completion,
// and the bounded close after the update; it is the engine's host and hands it the view as its
// display. The window and ferdupdate choose the ports, show and report; they wire nothing.
// Depends on engine, midi and platform; never on Qt or the command line.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/engine_host.h"
#include "firmware/firmware_set.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/midi_port.h"
#include "midi/midi_services.h"
#include "midi/port_listing.h"
#include "midi/reply_pump.h"
#include "platform/device_lock.h"
#include "platform/sleep_inhibitor.h"
#include "platform/waitable.h"
#include "platform/wake_fd.h"
#include "session/device_identity.h"
#include "session/input_loss.h"
#include "session/session_refusal.h"
#include "session/session_view.h"
#include "session/update_choice.h"

namespace ferd {

// Once the update has ended, how long closing the ports may take before the front end goes on
// without them: the outcome is known, and a close that never returns must not keep the user.
inline constexpr std::chrono::seconds kSessionCloseLimit{10};

struct SessionSetup {
    // Where the ports are listed and opened.
    std::shared_ptr<IMidiServices> services;
    // What the update writes.
    std::shared_ptr<const CFirmwareSet> firmware = CFirmwareSet::BuiltIn();
    // Who holds off sleep, as logind shows it ("ferdupdate", the window's application name).
    std::string sleepHolder;
    // Where the device locks live; DefaultLockFolder() at each update when not given.
    std::optional<std::filesystem::path> lockFolder = std::nullopt;
    // The window's ports stay open after an update, so that the device is still answered: its
    // devices are let go when the update ends. Otherwise they go once CloseAfterUpdate has closed
    // the ports.
    bool portsStayOpen = false;
    // The window lists each device once; ferdupdate every entry, so that an address chooses.
    PortListMode listing = PortListMode::Every;
    // This copy's slot number: which names are preferred.
    int instance = 1;
    // Shared by the sessions of one process that close at the same time (several devices side
    // by side; see docs/platform-notes.md, 'Closing clients on several threads'). None: no other.
    std::shared_ptr<std::mutex> closeTurn = nullptr;
};

// Why each open device is reached by another path than the one chosen; empty when it is not.
struct SessionRoutes {
    std::string out;
    std::string in;
};

class CUpdateSession final : private IEngineHost {
public:
    // Any thread but the worker, after the update has ended: its outcome.
    using Completion = std::function<void(const UpdateOutcome&)>;
    enum class CloseWait { Closed, Interrupted, TimedOut };

    // The view and the clock outlive the session.
    CUpdateSession(ISessionView& view, IClock& clock, SessionSetup setup);
    // Aborts a running update, stops the pump, waits for the worker and the close, closes the
    // ports and lets everything go. The view's display operations must not block by then.
    ~CUpdateSession() override;
    CUpdateSession(const CUpdateSession&) = delete;
    CUpdateSession& operator=(const CUpdateSession&) = delete;

    // ---- Main thread: choosing ------------------------------------------------------------------
    // Lists the devices afresh, named as lists show them; a view chooses from these.
    [[nodiscard]] std::vector<MidiPort> ListOutputs();
    [[nodiscard]] std::vector<MidiPort> ListInputs();
    // After a listing: why it left out ports that may be there (see IMidiServices), as a
    // refusal of that direction's port; nothing when it left out none.
    [[nodiscard]] std::optional<SessionRefusal> ListingRefusal(PortDirection direction) const;
    // After a listing: that it left out JACK's ports, and why, as a refusal of its own ("The
    // JACK ports are not listed: ..."); nothing when it left out none.
    [[nodiscard]] std::optional<SessionRefusal> ListingGap() const;

    // The place in ports that the preferred names pick, as a list preselects it: the highest
    // that carries one; -1 for none.
    [[nodiscard]] int PreselectedPlace(const std::vector<MidiPort>& ports) const;

    // Main thread, between updates: how the next update runs (--verify).
    void SetOptions(const UpdateOptions& options) { m_Engine.SetOptions(options); }
    // Main thread, between updates: what the next update writes (the window's Firmware...).
    void SetFirmware(std::shared_ptr<const CFirmwareSet> firmware) {
        m_Engine.SetFirmware(std::move(firmware));
    }

    // ---- Main thread: one update, in this order ------------------------------------------------
    // Applies what every view's update obeys: the firmware must not be test images unless they
    // are allowed; a port picked by a text or by the preferred names is found in a fresh listing
    // (both directions listed); then the devices are held as LockDevices holds them. The ports
    // to open, or the first refusal, in that order; a port missing from a listing that could not
    // reach JACK is refused as that listing's refusal.
    [[nodiscard]] std::variant<PreparedUpdate, SessionRefusal> Prepare(const UpdateChoice& choice);
    // Prepare's rules up to the locks: the ports chosen, or the first refusal. For a view that
    // tells how a port was chosen before LockDevices may refuse it.
    [[nodiscard]] std::variant<PreparedUpdate, SessionRefusal> Choose(const UpdateChoice& choice);
    // Starts the reply pump ahead of any update, so that the device is answered between updates
    // too (the window). False when it could not start; OpenPorts tries again and refuses then.
    bool StartPump();
    // Takes the devices of the chosen ports (no port takes none), so that a second updater is
    // refused before anything is sent; these are the ports that OpenPorts opens, whatever is
    // listed meanwhile. Nothing when all are held.
    [[nodiscard]] std::optional<SessionRefusal> LockDevices(SessionPorts ports);
    // Opens the output, then the input, afresh, and makes sure the pump runs. On a refusal the
    // devices are let go; a port that did open stays open until the next OpenPorts or the end.
    [[nodiscard]] std::optional<SessionRefusal> OpenPorts();
    // After OpenPorts.
    [[nodiscard]] SessionRoutes Routes() const { return {m_Out.Route(), m_In.Route()}; }
    // Starts the worker and returns at once. The worker first holds off sleep (for
    // kSleepInhibitTimeout at most, ended at once by Abort; OnSleepNotHeld when it can't), then
    // runs the update. completion is called once, on the worker thread, when the update has
    // ended: after the view's last display operation, after the devices were let go when
    // portsStayOpen, and once IsBusy is false, so that it may wait for the thread that starts the
    // next update. On a refusal nothing runs and everything is let go.
    [[nodiscard]] std::optional<SessionRefusal> Start(Completion completion);

    // Main thread, after OpenPorts and while no update runs: sends the identity request, and
    // nothing else, and waits up to limit for the device's identity reply (the reply pump goes on
    // dispatching meanwhile), or until interrupt is ready or a port's device goes.
    [[nodiscard]] IdentifyResult Identify(std::chrono::milliseconds limit,
                                          NativeWaitable interrupt);
    // Main thread, after Identify and while no update runs: lets the devices go, so that another
    // updater may take them; the ports stay open (the window's, answered by the pump).
    void ReleaseDevices() {
        if (!m_bBusy.load()) {
            LetGo();
        }
    }

    // ---- Ending --------------------------------------------------------------------------------
    // Any thread: a running update ends at its next wait without a word (window closing, Ctrl-C);
    // one that still waits for the sleep lock sends nothing.
    void Abort();
    // Main thread, when the window closes: closes the ports at once, aborts the update and lets
    // the devices and the sleep hold go, without waiting for the worker.
    void Leave();
    // Main thread, once the update has ended or was aborted: on a thread of its own, waits for
    // the workers, stops the pump, closes the ports (all on that one thread, see
    // docs/platform-notes.md, 'Closing clients on several threads') and then lets the devices and
    // the sleep hold go.
    void CloseAfterUpdate();
    // Main thread, after CloseAfterUpdate: waits until the ports are closed (Closed), interrupt
    // is ready (Interrupted), or by or kSessionCloseLimit after the close began has passed
    // (TimedOut; the front end may end without them).
    [[nodiscard]] CloseWait WaitClosed(NativeWaitable interrupt,
                                       std::optional<std::chrono::steady_clock::time_point> by);

    // ---- State ---------------------------------------------------------------------------------
    // Any thread. From Start until the update has ended (its completion is called next).
    [[nodiscard]] bool IsBusy() const { return m_bBusy.load(); }
    // Any thread. The outcome of the last update, once it has ended.
    [[nodiscard]] std::optional<UpdateOutcome> Outcome() const { return m_Engine.LastOutcome(); }
    [[nodiscard]] const CFirmwareSet& Firmware() const { return m_Engine.Firmware(); }
    // Any thread. Whether a port's device went away while it was open. Closing the ports of a JACK
    // device whose client died waits out the server (see docs/platform-notes.md, 'A client that
    // died').
    [[nodiscard]] bool DeviceGone() const { return m_Out.IsDeviceGone() || m_In.IsDeviceGone(); }
    // Any thread, while the ports are open. Whether a port's device went with its MIDI service
    // (the JACK server ended): told as the server gone, not as the device unplugged.
    [[nodiscard]] bool ServerGone() const {
        return m_Out.IsServiceEnded() || m_In.IsServiceEnded();
    }

private:
    // ---- IEngineHost ---------------------------------------------------------------------------
    // Worker and dispatch thread.
    SendResult SendSysEx(std::span<const std::uint8_t> message) override;
    // Dispatch thread.
    std::optional<std::span<const std::uint8_t>> GetFrontMessage() override;
    void PopFrontMessage() override;
    // Worker thread: the view shows what the engine shows.
    IEngineDisplay& Display() override { return m_View; }
    // Worker thread: every sign of another program on the device's ports, from both ports.
    std::uint64_t StrangerEpoch() override { return m_In.StrangerEpoch() + m_Out.StrangerEpoch(); }
    bool ServiceGone() override { return ServerGone(); }
    std::chrono::milliseconds ServiceStalledTime() override { return m_Out.ServiceStalledTime(); }

    // Worker thread: one update, then what follows its end.
    void Work(const Completion& completion);
    // Worker thread, before the update's first message: takes the sleep lock, or tells the view
    // why not; a lock that comes after an abort is let go at once.
    void HoldOffSleep();
    // Main or worker thread: what our input has lost since the ports were made.
    [[nodiscard]] InputLoss LossSoFar();
    // Joins the workers that have finished (all of them with every), so that a completion that
    // still waits for the main thread is never waited for there.
    void JoinWorkers(bool every);
    // Dispatch thread, while Identify waits: keeps the first identity reply.
    void NoteIdentity(std::span<const std::uint8_t> message);
    // Any thread: the port's backend says the device went away.
    void OnDeviceGone();
    // The backend's watcher thread: another program's connection was found (and cut).
    void OnStranger(const StrangerEvent& event);
    // The backend's watcher thread: the device's MIDI service stopped running.
    void OnServiceStalled();
    // Any thread: closes both ports (output first).
    void ClosePorts();
    // Any thread: lets the devices and the sleep hold go.
    void LetGo();

    ISessionView& m_View;
    SessionSetup m_Setup;
    SessionPorts m_Chosen;

    // Destroyed in reverse order: the pump and the engine before the ports they use.
    CMidiOutPort m_Out;
    CMidiInPort m_In;
    CUpdateEngine m_Engine;
    CReplyPump m_Pump;

    // Guards the devices and the sleep hold, which the worker or the closer lets go while the
    // window may be leaving.
    std::mutex m_HoldMutex;
    CDeviceLockSet m_DeviceLocks;
    CSleepInhibitor m_SleepHold;
    // Raised by every abort, for good: ends a wait for the sleep lock.
    CWakeFd m_Aborted;

    std::atomic<bool> m_bBusy{false};
    // The watcher thread's: when a stall was last told, so that it is told once a minute at most.
    std::mutex m_StallMutex;
    std::optional<std::chrono::steady_clock::time_point> m_LastStallTold;
    // While Identify waits: the dispatch thread keeps the first identity reply and raises
    // m_Identified (a device going raises it too).
    std::atomic<bool> m_bIdentifying{false};
    std::mutex m_IdentityMutex;
    std::optional<DeviceIdentity> m_Identity;  // guarded by m_IdentityMutex
    CWakeFd m_Identified;
    // Main thread in Start, then the worker's: the losses before the update began.
    InputLoss m_LossAtStart;
    // Main thread (and the closer, once the main thread waits for it).
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> m_Workers;
    std::thread m_Closer;
    CWakeFd m_Closed;
    std::optional<std::chrono::steady_clock::time_point> m_CloseBy;
};

}  // namespace ferd
