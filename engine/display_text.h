// Texts the engine formats for the display: the step counter and the transmit status.
#pragma once

#include <cstdint>
#include <string>

namespace ferd {

// "n/total", as the step counter shows it.
[[nodiscard]] std::string StepText(int step, int total);
// "Data transmit  acknowledged / total ".
[[nodiscard]] std::string TransmitText(std::int64_t acknowledged, std::int64_t total);

}  // namespace ferd
