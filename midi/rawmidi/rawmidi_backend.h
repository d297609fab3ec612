// ALSA RawMIDI: the sound cards' MIDI substreams, each opened as a byte device.
#pragma once

#include <memory>
#include <string_view>

#include "midi/midi_backend.h"

namespace ferd {

inline constexpr std::string_view kRawMidiBackend = "ALSA";

[[nodiscard]] std::shared_ptr<IMidiBackend> MakeRawMidiBackend();

}  // namespace ferd
