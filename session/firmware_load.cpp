#include "session/firmware_load.h"

namespace ferd {

std::variant<std::shared_ptr<const CFirmwareSet>, SessionRefusal> LoadFirmware(
    const std::optional<std::filesystem::path>& folder) {
    if (!folder) {
        return CFirmwareSet::BuiltIn();
    }
    auto loaded = CFirmwareSet::LoadFolder(*folder);
    if (const auto* error = std::get_if<FirmwareLoadError>(&loaded)) {
        return SessionRefusal{.kind = SessionRefusalKind::FirmwareFolder,
                              .text = error->Message(),
                              .reason = {},
                              .hint = {},
                              .failure = std::nullopt};
    }
    return std::get<std::shared_ptr<const CFirmwareSet>>(std::move(loaded));
}

}  // namespace ferd
