// The service's device lists as endpoints ("in:N", "out:N", names numbered like the other
// backends' lists), and the way back from an endpoint to a device index.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "midi/midi_services.h"
#include "midi/port_list.h"
#include "midi/winmm/winmm_api.h"

namespace ferd {

// Every device of the direction, in the service's order; a second device of a name is "Name (2)".
[[nodiscard]] std::vector<MidiEndpoint> ListWinMm(IWinMm& api, PortDirection direction);

// The N of "in:N" or "out:N" for the direction; nothing for any other text.
[[nodiscard]] std::optional<unsigned> ParseWinMmAddress(std::string_view address,
                                                        PortDirection direction);

// The device index of the endpoint, when the device at that index is still the one listed (the
// same name after numbering). A list that changed since gives nothing, not another device.
[[nodiscard]] std::optional<unsigned> FindWinMmDevice(IWinMm& api, const MidiEndpoint& endpoint,
                                                      PortDirection direction);

// How a refused open reads as a failure.
[[nodiscard]] MidiOpenFailure WinMmOpenFailure(WinMmResult result);

}  // namespace ferd
