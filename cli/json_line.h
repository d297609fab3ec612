// One JSON object on a line, as ferdupdate writes them for scripts.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>

namespace ferd::cli {

// "t" first with exactly three decimals, which the library's shortest-form numbers would not
// keep, then the body's members. Bytes that are not UTF-8 (a port's name) are replaced rather
// than thrown on.
void WriteJsonLine(std::ostream& out, double seconds, const nlohmann::ordered_json& body);

}  // namespace ferd::cli
