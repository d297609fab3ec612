// JACK's MIDI ports, through a client of ours for each direction.
#pragma once

#include <memory>
#include <string_view>

#include "midi/midi_backend.h"

namespace ferd {

inline constexpr std::string_view kJackBackend = "JACK";

[[nodiscard]] std::shared_ptr<IMidiBackend> MakeJackBackend();

}  // namespace ferd
