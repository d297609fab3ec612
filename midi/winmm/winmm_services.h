// The MIDI services of Windows: WinMM's input and output devices.
#pragma once

#include <memory>

#include "midi/midi_services.h"
#include "midi/winmm/winmm_api.h"

namespace ferd {

// Over the given service: CreateSystemWinMm() in production, a fake in tests. Its devices are
// listed as backend "WinMM", addresses "in:N" and "out:N".
[[nodiscard]] std::shared_ptr<IMidiServices> CreateWinMmServices(std::shared_ptr<IWinMm> api);

}  // namespace ferd
