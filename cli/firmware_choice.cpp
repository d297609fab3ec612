#include "cli/firmware_choice.h"

#include "session/session_refusal.h"

namespace ferd::cli {

std::variant<std::shared_ptr<const CFirmwareSet>, FirmwareRefusal> ChooseFirmware(
    const Options& options) {
    std::shared_ptr<const CFirmwareSet> set = CFirmwareSet::BuiltIn();
    if (options.firmware) {
        auto loaded = CFirmwareSet::LoadFolder(*options.firmware);
        if (const auto* error = std::get_if<FirmwareLoadError>(&loaded)) {
            return FirmwareRefusal{error->Message(), SessionRefusalKind::FirmwareFolder};
        }
        set = std::get<std::shared_ptr<const CFirmwareSet>>(std::move(loaded));
    }
    // Refused before any port is looked at; the session's Prepare holds the same rule.
    if (const auto refusal = PlaceholderRefusal(*set, options.allowPlaceholderFirmware)) {
        return FirmwareRefusal{refusal->text, SessionRefusalKind::PlaceholderFirmware};
    }
    return set;
}

}  // namespace ferd::cli
