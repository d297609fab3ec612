// The WinMM backend's time limits, named once.
#pragma once

#include <chrono>

namespace ferd {

// A driver that has not handed a message back this long after the message could have gone out
// whole on a 31250-baud DIN line is taken for stalled; the same limit as the ALSA writers'.
inline constexpr std::chrono::milliseconds kWinMmStallLimit{5000};
// How long a reset may take to hand back the buffers it cut off.
inline constexpr std::chrono::milliseconds kWinMmResetLimit{1000};
// A driver may say nothing when its device is unplugged: while an input gets nothing, or a send
// waits, the device is asked this often whether it is still there, well within the 2 s in which
// an update must end.
inline constexpr std::chrono::milliseconds kWinMmProbeInterval{500};

}  // namespace ferd
