// PipeWire's JACK told from jackd by libjack's version text.
#include "midi/jack/jack_server_kind.h"

#include <gtest/gtest.h>

namespace ferd {
namespace {

TEST(JackServerKind, PipeWiresJackIsToldWithItsVersionAndJackdIsNot) {
    struct Case {
        const char* version;
        const char* pipeWire;  // the version found
        const char* route;
    };
    const Case cases[] = {
        {"1.9.21", "", ""},
        {"", "", ""},
        {"3.0.0.0 (using PipeWire 0.3.65)", "0.3.65",
         "through PipeWire's JACK (PipeWire 0.3.65), which may lose a message now and then: each "
         "costs a resend"},
        {"3.0.0.0 (using PipeWire 1.2.7)", "1.2.7",
         "through PipeWire's JACK (PipeWire 1.2.7), which may lose a message now and then: each "
         "costs a resend"},
        // A text that is not a version is not repeated: it would go into the summary as it is.
        {"3.0.0.0 (using PipeWire 0.3.65\x1b[2J)", "",
         "through PipeWire's JACK, which may lose a message now and then: each costs a resend"},
        {"3.0.0.0 (using PipeWire 0.3.65", "",
         "through PipeWire's JACK, which may lose a message now and then: each costs a resend"},
        {"3.0.0.0 (using PipeWire )", "",
         "through PipeWire's JACK, which may lose a message now and then: each costs a resend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(PipeWireVersionIn(c.version), c.pipeWire);
        EXPECT_EQ(JackRouteFor(c.version), c.route);
    }
}

}  // namespace
}  // namespace ferd
