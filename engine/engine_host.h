// The one interface through which the engine reaches the outside: sending, the received
// messages, and the display operations. The window, the command line and the tests implement it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/failure_causes.h"
#include "engine/string_table.h"
#include "engine/update_events.h"

namespace ferd {

class IEngineHost {
public:
    virtual ~IEngineHost() = default;

    // Worker and dispatch thread, possibly at once: each message goes out whole, one after the
    // other. Blocks until the port has finished with the bytes, or says why it did not.
    [[nodiscard]] virtual SendResult SendSysEx(std::span<const std::uint8_t> message) = 0;

    // Dispatch thread only. The oldest received message; its bytes stay valid until it is popped.
    [[nodiscard]] virtual std::optional<std::span<const std::uint8_t>> GetFrontMessage() = 0;
    // Dispatch thread only. Removes the oldest message; nothing when none is queued.
    virtual void PopFrontMessage() = 0;

    // Display operations, called on the worker thread; each has taken effect when it returns.
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetStepText(const std::string& text) = 0;
    virtual void SetProgressRange(std::int32_t lower, std::int32_t upper) = 0;
    virtual void SetProgressPos(std::int32_t position) = 0;
    // Blocks until the user has closed the box (caption "Error", error icon, OK).
    virtual void ShowErrorBox(ErrorId text) = 0;
    // How the engine tells a failure: by default the error box of its text. A host that has room
    // for more (the row and address of a read-back, what to do next) shows it here instead.
    virtual void ShowFailure(const UpdateFailure& failure) { ShowErrorBox(ErrorOf(failure)); }
    // Enables the MIDI IN list, the MIDI OUT list, Execute and Rescan, in this order. The engine
    // clears its busy flag after this returns.
    virtual void UnlockControls() = 0;
    virtual void EnableExecute(bool enable) = 0;

    // Worker thread. Grows with every sign of another program on the device's ports: a
    // connection that is not the device's, or a message that came while one was connected. The
    // worker doubts every answer since it last looked when it has grown.
    [[nodiscard]] virtual std::uint64_t StrangerEpoch() { return 0; }

    // Worker thread. Phases, progress, retries, the device found and the boot decision, as
    // numbers; called beside the display operations. Hosts that do not need them ignore them.
    virtual void OnUpdateEvent(const UpdateEvent& /*event*/) {}
    // Worker thread, once the device's ports went: whether they went with their MIDI service (a
    // JACK server that ended), so that the user is sent to the server, not to the cable.
    [[nodiscard]] virtual bool ServiceGone() { return false; }
    // Worker thread. The time the MIDI service has stood still so far (a JACK server that runs
    // no cycles); it only grows. A block's limit counts it, so that a stall cannot stretch the
    // limit that was shown.
    [[nodiscard]] virtual std::chrono::milliseconds ServiceStalledTime() { return {}; }
    // Worker thread, at most once a minute: the device answers so late that the update crawls.
    // The update goes on; the text for people is SlowAnswersText.
    virtual void OnSlowAnswers(const SlowAnswers& /*slow*/) {}
};

}  // namespace ferd
