// Port names as a list shows them: later ports that share a name get " (2)", " (3)", ...
#pragma once

#include <string>
#include <vector>

namespace ferd {

// Keeps the order; the first port of a name keeps it unchanged.
[[nodiscard]] std::vector<std::string> MakeUniquePortNames(const std::vector<std::string>& names);

}  // namespace ferd
