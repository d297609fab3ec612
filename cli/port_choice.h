// Choosing a port from --in/--out: an exact name first, else a decimal index.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace ferd::cli {

struct PortChoiceError {
    std::string message;
};

// The index of the port named or numbered by arg in names.
[[nodiscard]] std::variant<int, PortChoiceError> ChoosePort(const std::string& arg,
                                                            const std::vector<std::string>& names,
                                                            const char* direction);

// "  0: name" lines for messages and --list.
[[nodiscard]] std::string PortListing(const std::vector<std::string>& names);

}  // namespace ferd::cli
