// The refusals' one name table, both ways: every kind has a name of its own, and each name
// reads back as its kind.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "session/refusal_kind.h"

namespace ferd::test {
namespace {

TEST(RefusalNames, EveryKindHasOneNameThatReadsBackAsTheKind) {
    std::set<std::string> names;
    for (int i = 0; i <= static_cast<int>(SessionRefusalKind::CantStart); ++i) {
        const auto kind = static_cast<SessionRefusalKind>(i);
        const std::string name(SessionRefusalName(kind));
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        for (const char c : name) {
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || c == '-') << name;
        }
        EXPECT_TRUE(names.insert(name).second) << "another kind has this name";
        EXPECT_EQ(RefusalKindNamed(name), kind);
    }
    EXPECT_EQ(names.size(), RefusalNameTable().size());
}

TEST(RefusalNames, NamesOfScriptsStayAndOthersReadAsNone) {
    // What scripts test for today.
    EXPECT_EQ(SessionRefusalName(SessionRefusalKind::PortNotChosen), "port-not-chosen");
    EXPECT_EQ(SessionRefusalName(SessionRefusalKind::JackNotAnswering), "jack-not-answering");
    EXPECT_EQ(SessionRefusalName(SessionRefusalKind::CantStart), "cant-start");
    for (const char* other : {"", "Port-Not-Chosen", "port-not-chosen ", "timeout-block"}) {
        EXPECT_FALSE(RefusalKindNamed(other)) << other;
    }
}

}  // namespace
}  // namespace ferd::test
