// The WinMM backend: WinMM's input and output devices.
#pragma once

#include <memory>
#include <string_view>

#include "midi/midi_backend.h"
#include "midi/midi_services.h"
#include "midi/winmm/winmm_api.h"

namespace ferd {

inline constexpr std::string_view kWinMmBackend = "WinMM";

// Over the given service: CreateSystemWinMm() in production, a fake in tests. Its devices are
// listed as backend "WinMM", addresses "in:N" and "out:N". Null without a service.
[[nodiscard]] std::shared_ptr<IMidiBackend> MakeWinMmBackend(std::shared_ptr<IWinMm> api);

}  // namespace ferd
