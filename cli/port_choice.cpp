#include "cli/port_choice.h"

#include <algorithm>
#include <charconv>

namespace ferd::cli {

std::variant<int, PortChoiceError> ChoosePort(const std::string& arg,
                                              const std::vector<std::string>& names,
                                              const char* direction) {
    const auto named = std::find(names.begin(), names.end(), arg);
    if (named != names.end()) {
        return static_cast<int>(named - names.begin());
    }
    int index = -1;
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), index);
    if (error == std::errc() && end == arg.data() + arg.size() && index >= 0 &&
        index < static_cast<int>(names.size())) {
        return index;
    }
    return PortChoiceError{std::string("No MIDI ") + direction + " port is named or numbered \"" +
                           arg + "\". The " + direction + " ports are:\n" + PortListing(names)};
}

std::string PortListing(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "  (none)\n";
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += "  " + std::to_string(i) + ": " + names[i] + "\n";
    }
    return text;
}

}  // namespace ferd::cli
