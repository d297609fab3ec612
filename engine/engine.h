// The update engine of one window (or one ferdupdate run): the shared state, the reply
// dispatcher over it, and the update, run on the caller's thread. It reaches the outside only
// through IEngineHost and IClock; it includes no Qt and no MIDI header.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "engine/clock.h"
#include "engine/engine_host.h"
#include "engine/engine_state.h"
#include "engine/reply_dispatcher.h"
#include "engine/update_options.h"
#include "engine/update_outcome.h"
#include "engine/update_worker.h"
#include "firmware/firmware_set.h"

namespace ferd {

class CUpdateEngine {
public:
    CUpdateEngine(IEngineHost& host, IClock& clock,
                  std::shared_ptr<const CFirmwareSet> firmware = CFirmwareSet::BuiltIn());
    CUpdateEngine(const CUpdateEngine&) = delete;
    CUpdateEngine& operator=(const CUpdateEngine&) = delete;

    // Window thread, between updates: how the next update runs.
    void SetOptions(const UpdateOptions& options) { m_Options = options; }
    // Window thread, between updates: what the next update writes. A running worker keeps the
    // set it started with.
    void SetFirmware(std::shared_ptr<const CFirmwareSet> firmware) {
        m_Firmware = std::move(firmware);
    }

    // The calling thread (the session's worker) runs one update and returns its outcome.
    [[nodiscard]] UpdateOutcome RunUpdate();
    // Any thread: the outcome of the last update that ended, if any.
    [[nodiscard]] std::optional<UpdateOutcome> LastOutcome() const;

    // Any thread (the window closing, ferdupdate on Ctrl-C): a waiting update ends without a word.
    void Abort() { m_State.Abort(); }
    [[nodiscard]] bool IsAborted() const { return m_State.IsAborted(); }
    // Any thread: the device's ports went away; a running update ends with its own error.
    void NotifyDeviceGone() { m_State.NotifyDeviceGone(); }
    // Any thread: another program connected to our ports or the device's input and was cut.
    // Answers from then on are doubted; returned: it came back, and the update stops.
    void NotifyStranger(bool returned) { m_State.NotifyStranger(returned); }
    // Dispatch thread only: drains the received messages.
    void ProcessReplies() { m_Dispatcher.ProcessReplies(); }

    [[nodiscard]] CEngineState& State() { return m_State; }
    [[nodiscard]] const CEngineState& State() const { return m_State; }
    [[nodiscard]] const CFirmwareSet& Firmware() const { return *m_Firmware; }

private:
    IEngineHost& m_Host;
    IClock& m_Clock;
    std::shared_ptr<const CFirmwareSet> m_Firmware;
    UpdateOptions m_Options;
    CEngineState m_State;
    CReplyDispatcher m_Dispatcher;

    mutable std::mutex m_OutcomeMutex;
    std::optional<UpdateOutcome> m_LastOutcome;
};

}  // namespace ferd
