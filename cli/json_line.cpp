/*
 * Splices the time in front of an already serialized object.
 */
#include "cli/json_line.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace ferd::cli {

void WriteJsonLine(std::ostream& out, double seconds, const nlohmann::ordered_json& body) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", seconds);
    const std::string members =
        body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Drops the body's opening brace; an empty object would leave a comma before the closing one.
    out << R"({"t":)" << t << ',' << std::string_view(members).substr(1) << std::endl;
}

}  // namespace ferd::cli
