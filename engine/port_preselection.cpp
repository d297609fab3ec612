// Preselection of ports by the built-in preferred names.
#include "engine/port_preselection.h"

#include <algorithm>
#include <string_view>

namespace ferd {
namespace {

// Port names reach us in UTF-8, so the Japanese name for "USB audio device" is kept in UTF-8.
constexpr std::string_view kPreferredNames[] = {
    "USB \xE3\x82\xAA\xE3\x83\xBC\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xAA "
    "\xE3\x83\x87\xE3\x83\x90\xE3\x82\xA4\xE3\x82\xB9",
    "USB Audio Device",
    "VARO Lyre Series",
};

}  // namespace

std::vector<std::string> PreferredPortNames(int instance) {
    std::vector<std::string> names;
    for (std::string_view name : kPreferredNames) {
        names.emplace_back(name);
        if (instance != 1) {
            names.back() += " (" + std::to_string(instance) + ")";
        }
    }
    return names;
}

int PreselectPort(const std::vector<std::string>& names, int instance) {
    const std::vector<std::string> preferred = PreferredPortNames(instance);
    int selected = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (std::find(preferred.begin(), preferred.end(), names[i]) != preferred.end()) {
            selected = static_cast<int>(i);  // later matches win
        }
    }
    return selected;
}

}  // namespace ferd
