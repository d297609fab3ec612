// A port's word for a send, in the engine's vocabulary: the engine sees no MIDI header.
#pragma once

#include "engine/update_outcome.h"
#include "midi/midi_services.h"

namespace ferd {

[[nodiscard]] SendResult EngineSendResult(MidiSendResult result);

}  // namespace ferd
