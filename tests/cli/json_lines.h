// Every line of ferdupdate's --json output, parsed; a line that is not a JSON object with "t"
// and "event" fails the test.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace ferd::test {

inline std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> objects;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(object.is_discarded()) << line;
        EXPECT_TRUE(object.is_object() && object.contains("t") && object.contains("event")) << line;
        objects.push_back(object);
    }
    return objects;
}

}  // namespace ferd::test
