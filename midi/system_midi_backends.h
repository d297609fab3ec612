// The system's list of MIDI backends: the one place that names them (one list per system).
#pragma once

#include <memory>
#include <vector>

#include "midi/midi_backend.h"

namespace ferd {

// Each backend once, in the order lists show their ports.
[[nodiscard]] std::vector<std::shared_ptr<IMidiBackend>> SystemMidiBackends();

}  // namespace ferd
