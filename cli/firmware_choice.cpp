/*
 * Turns the command line's firmware option into a loaded set or a refusal; ChooseFirmware adds the
 * placeholder check to what LoadFirmware gives.
 */
#include "cli/firmware_choice.h"

#include <filesystem>
#include <optional>

#include "session/firmware_load.h"

namespace ferd::cli {

std::variant<std::shared_ptr<const CFirmwareSet>, SessionRefusal> LoadFirmware(
    const Options& options) {
    // The ferd:: is needed: the bare name would find this function itself.
    return ferd::LoadFirmware(options.firmware ? std::optional<std::filesystem::path>(
                                                     std::filesystem::path(*options.firmware))
                                               : std::nullopt);
}

std::variant<std::shared_ptr<const CFirmwareSet>, SessionRefusal> ChooseFirmware(
    const Options& options) {
    auto loaded = LoadFirmware(options);
    // A refusal from loading skips this check and is returned unchanged below.
    if (const auto* set = std::get_if<std::shared_ptr<const CFirmwareSet>>(&loaded)) {
        // Refused before any port is looked at; the session's Prepare holds the same rule.
        if (auto refusal = PlaceholderRefusal(**set, options.allowPlaceholderFirmware)) {
            return *std::move(refusal);
        }
    }
    return loaded;
}

}  // namespace ferd::cli
