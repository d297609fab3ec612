// The texts of a device's identity.
#include "session/device_identity.h"

#include <cstdio>

namespace ferd {

std::string DeviceCodeText(const DeviceCode& code) {
    char text[12];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", code[0], code[1], code[2], code[3]);
    return text;
}

std::optional<std::string> RevisionText(const std::array<std::uint8_t, 4>& revision) {
    std::string text;
    for (const std::uint8_t byte : revision) {
        if (byte < 0x20 || byte >= 0x7F) {
            return std::nullopt;
        }
        text += static_cast<char>(byte);
    }
    return text;
}

}  // namespace ferd
