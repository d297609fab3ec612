// Choosing ports by name or index.
#include <gtest/gtest.h>

#include <variant>

#include "cli/port_choice.h"

namespace ferd::cli {
namespace {

TEST(PortChoice, ByExactNameElseByIndex) {
    const std::vector<std::string> names = {"Midi Through", "USB Audio Device", "7", "Synth"};
    struct Case {
        const char* arg;
        int expected;  // -1: an error
    };
    const Case cases[] = {
        {"USB Audio Device", 1},
        {"Synth", 3},
        {"0", 0},
        {"3", 3},
        {"7", 2},  // name before index
        {"4", -1},
        {"-1", -1},
        {"1x", -1},
        {"", -1},
        {"usb audio device", -1},
        {" 1", -1},
    };
    for (const Case& c : cases) {
        const auto choice = ChoosePort(c.arg, names, "IN");
        if (c.expected >= 0) {
            ASSERT_TRUE(std::holds_alternative<int>(choice)) << c.arg;
            EXPECT_EQ(std::get<int>(choice), c.expected) << c.arg;
        } else {
            ASSERT_TRUE(std::holds_alternative<PortChoiceError>(choice)) << c.arg;
            const std::string& message = std::get<PortChoiceError>(choice).message;
            EXPECT_NE(message.find("1: USB Audio Device"), std::string::npos)
                << "the error lists the ports";
        }
    }
}

TEST(PortChoice, EmptyListSaysSo) {
    const auto choice = ChoosePort("0", {}, "OUT");
    ASSERT_TRUE(std::holds_alternative<PortChoiceError>(choice));
    EXPECT_NE(std::get<PortChoiceError>(choice).message.find("(none)"), std::string::npos);
}

}  // namespace
}  // namespace ferd::cli
