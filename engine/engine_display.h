// What the engine shows while it updates: the window's display operations and, for hosts that
// want them, phases, progress and warnings as values. A host shows what it has room for; the rest
// does nothing (the outcome carries the error for a host without boxes).
#pragma once

#include <cstdint>
#include <string>

#include "engine/failure_causes.h"
#include "engine/string_table.h"
#include "engine/update_events.h"

namespace ferd {

class IEngineDisplay {
public:
    virtual ~IEngineDisplay() = default;

    // Display operations, called on the worker thread; each has taken effect when it returns.
    virtual void SetStatusText(const std::string& /*text*/) {}
    virtual void SetStepText(const std::string& /*text*/) {}
    virtual void SetProgressRange(std::int32_t /*lower*/, std::int32_t /*upper*/) {}
    virtual void SetProgressPos(std::int32_t /*position*/) {}
    // Blocks until the user has closed the box (caption "Error", error icon, OK).
    virtual void ShowErrorBox(ErrorId /*text*/) {}
    // How the engine tells a failure: by default the error box of its text. A host that has room
    // for more (the row and address of a read-back, what to do next) shows it here instead.
    virtual void ShowFailure(const UpdateFailure& failure) { ShowErrorBox(ErrorOf(failure)); }
    // Enables the MIDI IN list, the MIDI OUT list, Execute and Rescan, in this order. The engine
    // clears its busy flag after this returns.
    virtual void UnlockControls() {}
    virtual void EnableExecute(bool /*enable*/) {}

    // Worker thread. Phases, progress, retries, the device found and the boot decision, as
    // numbers; called beside the display operations.
    virtual void OnUpdateEvent(const UpdateEvent& /*event*/) {}
    // Worker thread, at most once a minute: the device answers so late that the update crawls.
    // The update goes on; the text for people is SlowAnswersText.
    virtual void OnSlowAnswers(const SlowAnswers& /*slow*/) {}
};

}  // namespace ferd
