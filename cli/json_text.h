// JSON string quoting for the machine-readable output.
#pragma once

#include <string>
#include <string_view>

namespace ferd::cli {

// text as a JSON string literal, quotes included.
[[nodiscard]] std::string JsonString(std::string_view text);

}  // namespace ferd::cli
