/*
 * Picks the firmware set for an update, or says why there is none: a folder that fails to load is
 * a refusal, with no fallback to the built-in images.
 */
#include "cli/firmware_choice.h"

#include "engine/failure_hints.h"

namespace ferd::cli {

std::variant<std::shared_ptr<const CFirmwareSet>, FirmwareRefusal> ChooseFirmware(
    const Options& options) {
    std::shared_ptr<const CFirmwareSet> set = CFirmwareSet::BuiltIn();
    if (options.firmware) {
        auto loaded = CFirmwareSet::LoadFolder(*options.firmware);
        if (const auto* error = std::get_if<FirmwareLoadError>(&loaded)) {
            return FirmwareRefusal{error->Message(), EarlyFailure::FirmwareFolder};
        }
        set = std::get<std::shared_ptr<const CFirmwareSet>>(std::move(loaded));
    }
    // Applies to both sources, so a folder of placeholder images needs the flag too.
    if (set->IsPlaceholder() && !options.allowPlaceholderFirmware) {
        return FirmwareRefusal{PlaceholderFirmwareText(), EarlyFailure::PlaceholderFirmware};
    }
    return set;
}

}  // namespace ferd::cli
