// The service's device lists as ports (names numbered like the other backends' lists), and the
// way back from a port to a device index.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "midi/midi_port.h"
#include "midi/midi_services.h"
#include "midi/winmm/winmm_api.h"

namespace ferd {

// Every device of the direction, in the service's order; a second device of a name is "Name (2)".
[[nodiscard]] std::vector<MidiPort> ListWinMm(IWinMm& api, PortDirection direction);

// The device index of the port, when the device at that index is still the one listed (the same
// name after numbering). A list that changed since gives nothing, not another device.
[[nodiscard]] std::optional<unsigned> FindWinMmDevice(IWinMm& api, const MidiPort& port,
                                                      PortDirection direction);

// How a refused open reads as a failure.
[[nodiscard]] MidiOpenFailure WinMmOpenFailure(WinMmResult result);

}  // namespace ferd
