// Which entry of a port list is preselected: the preferred port names, carrying the copy's
// instance number from the second copy on. Shared by the window and the command line.
#pragma once

#include <string>
#include <vector>

namespace ferd {

// The preferred names for an instance, in table order: plain for instance 1, else "name (n)".
[[nodiscard]] std::vector<std::string> PreferredPortNames(int instance);

// The highest position whose name equals a preferred name exactly (case-sensitive, whole
// string), or -1 when none does.
[[nodiscard]] int PreselectPort(const std::vector<std::string>& names, int instance);

}  // namespace ferd
