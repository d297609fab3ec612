// Messages the device may send on its own, without a request from the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ferd::sim {

enum class UnsolicitedKind {
    IdentityRequest,  // F0 7E 00 06 01 F7: asks the host who it is
    Command01,        // F0 52 00 m 01 F7
    Command03,        // F0 52 00 m 03 F7
    Command04,        // F0 52 00 m 04 F7
    Command05,        // F0 52 00 m 05 F7
    OtherCommand,     // F0 52 00 m 07 F7: a command the host does not know
    OkReply,          // F0 52 00 m 02 F7: an answer to no request (an echo, a replayed message)
};

[[nodiscard]] std::vector<std::uint8_t> BuildUnsolicited(UnsolicitedKind kind, std::uint8_t model);

// "identity", "01", "03", "04", "05", "other", "ok": the names that command lines use.
[[nodiscard]] std::optional<UnsolicitedKind> ParseUnsolicitedKind(std::string_view name);

}  // namespace ferd::sim
