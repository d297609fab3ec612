// The ALSA sequencer's ports: programs' ports, and the cards' when RawMIDI is held.
#pragma once

#include <memory>
#include <string_view>

#include "midi/midi_backend.h"

namespace ferd {

inline constexpr std::string_view kSequencerBackend = "ALSA sequencer";

[[nodiscard]] std::shared_ptr<IMidiBackend> MakeSequencerBackend();

}  // namespace ferd
