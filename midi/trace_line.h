// One line of a message trace, as ferdupdate --trace and ferd-devsim --trace write them: seconds
// since the trace began, the direction, the size and the bytes in hex. Both programs write the
// same lines so that two traces of one update compare line by line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ferd {

// "  1.234567 OUT 5 F0 01 02 03 F7", without a line end.
[[nodiscard]] std::string TraceLine(double seconds, std::string_view direction,
                                    std::span<const std::uint8_t> message);

}  // namespace ferd
