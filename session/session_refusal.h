// Why a session did not start an update, as a value: which step refused and the text a person
// reads; the update failure it stands for, where there is one, gives its exit status and hint.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/update_outcome.h"
#include "firmware/firmware_set.h"
#include "midi/midi_port.h"
#include "midi/midi_services.h"
#include "platform/device_lock.h"
#include "session/refusal_kind.h"

namespace ferd {

struct SessionRefusal {
    SessionRefusalKind kind = SessionRefusalKind::CantStart;
    std::string text;    // the first sentence: "Can't open MIDI Out device.", ...
    std::string reason;  // why a port did not open, as a sentence of its own; else empty
    // What to do next when no engine failure below gives it (a lock folder that can't be used).
    std::string hint;
    // A port that did not open or an update that could not start, as the engine's failure.
    std::optional<UpdateFailure> failure;
    // A port not chosen: which, and the ports that the listing held for it.
    std::optional<PortDirection> direction = std::nullopt;
    std::vector<MidiPort> listed = {};
};

// Test images, unless allowed; nothing for a set that may be written.
[[nodiscard]] std::optional<SessionRefusal> PlaceholderRefusal(const CFirmwareSet& firmware,
                                                               bool allowPlaceholder);
// No port of listed has the name given (or a preferred one).
[[nodiscard]] SessionRefusal NotChosenRefusal(PortDirection direction,
                                              std::vector<MidiPort> listed);
// A lock that was not taken: in use, or no usable lock folder.
[[nodiscard]] SessionRefusal LockRefusal(const CDeviceLock& refused);
// A port that did not open: "Can't open MIDI Out device." and why, as a sentence, with what to
// do when the failure says more than the port's usual hint (a JACK open that hung).
[[nodiscard]] SessionRefusal OpenRefusal(ErrorId error, MidiOpenFailure failure);
// A listing that left out ports that may be there (the refusal ListingRefusal gives): what
// happened and what to do, as one warning.
[[nodiscard]] std::string ListingWarningText(const SessionRefusal& refusal);
// A thread or wake-up that could not be had: for the worker, or for the reply pump.
[[nodiscard]] SessionRefusal StartRefusal();
[[nodiscard]] SessionRefusal DispatcherRefusal();

}  // namespace ferd
