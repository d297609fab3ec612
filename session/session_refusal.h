// Why a session did not start an update, as a value: which step refused and the text a person
// reads; the update failure it stands for, where there is one, gives its exit status and hint.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/update_outcome.h"
#include "midi/midi_services.h"
#include "platform/device_lock.h"

namespace ferd {

enum class SessionRefusalKind {
    DeviceInUse,          // another updater holds one of the devices
    DeviceLock,           // the lock folder can't be used
    CantOpenMidiOut,      // the output port did not open
    CantOpenMidiIn,       // the input port did not open
    CantStartDispatcher,  // no thread or wake-up for the reply pump
    CantStartUpdate,      // no thread or wake-up for the worker
};

struct SessionRefusal {
    SessionRefusalKind kind = SessionRefusalKind::CantStartUpdate;
    std::string text;    // the first sentence: "Can't open MIDI Out device.", ...
    std::string reason;  // why a port did not open, as a sentence of its own; else empty
    // What to do next when no engine failure below gives it (a lock folder that can't be used).
    std::string hint;
    // A port that did not open or an update that could not start, as the engine's failure.
    std::optional<UpdateFailure> failure;
};

// The stable name for scripts: "device-in-use", "device-lock", "cant-open-midi-out",
// "cant-open-midi-in", "cant-start".
[[nodiscard]] std::string_view SessionRefusalName(SessionRefusalKind kind);

// A lock that was not taken: in use, or no usable lock folder.
[[nodiscard]] SessionRefusal LockRefusal(const CDeviceLock& refused);
// A port that did not open: "Can't open MIDI Out device." and why, as a sentence, with what to
// do when the failure says more than the port's usual hint (a JACK open that hung).
[[nodiscard]] SessionRefusal OpenRefusal(ErrorId error, MidiOpenFailure failure);
// A listing that left out ports that may be there (the refusal ListingRefusal gives): what
// happened and what to do, as one warning.
[[nodiscard]] std::string ListingWarningText(const SessionRefusal& refusal);
// A thread or wake-up that could not be had.
[[nodiscard]] SessionRefusal StartRefusal(SessionRefusalKind kind);

}  // namespace ferd
