// Builders of the device's unsolicited messages.
#include "sim/unsolicited.h"

#include "protocol/messages.h"

namespace ferd::sim {
namespace {

// Builds the messages and reads the kinds' names from one table, so that a kind's name and command
// stay together in one row. The identity request has its own builder; the other kinds differ only
// in the command byte.
struct KindRow {
    UnsolicitedKind kind;
    std::string_view name;
    std::uint8_t command;  // maker-specific command; unused for the identity request
};

constexpr KindRow kKinds[] = {
    {UnsolicitedKind::IdentityRequest, "identity", 0},
    {UnsolicitedKind::Command01, "01", 0x01},
    {UnsolicitedKind::Command03, "03", 0x03},
    {UnsolicitedKind::Command04, "04", 0x04},
    {UnsolicitedKind::Command05, "05", 0x05},
    {UnsolicitedKind::OtherCommand, "other", 0x07},
    {UnsolicitedKind::OkReply, "ok", 0x02},
};

}  // namespace

std::vector<std::uint8_t> BuildUnsolicited(UnsolicitedKind kind, std::uint8_t model) {
    if (kind == UnsolicitedKind::IdentityRequest) {
        std::vector<std::uint8_t> message(kIdentityRequestSize);
        // The builder fills a buffer of full size and returns the length, to which the vector is
        // then cut.
        message.resize(BuildIdentityRequest(message));
        return message;
    }
    for (const KindRow& row : kKinds) {
        if (row.kind == kind) {
            std::vector<std::uint8_t> message(kShortRequestSize);
            message.resize(BuildCommandMessage(message, model, row.command));
            return message;
        }
    }
    return {};
}

std::optional<UnsolicitedKind> ParseUnsolicitedKind(std::string_view name) {
    // The match is exact: "01" gives Command01, while "1" gives nothing.
    for (const KindRow& row : kKinds) {
        if (row.name == name) {
            return row.kind;
        }
    }
    return std::nullopt;
}

}  // namespace ferd::sim
