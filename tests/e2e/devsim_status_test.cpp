// ferd-devsim's exit status from how each of its devices ended.
#include "sim/devsim/devsim_status.h"

#include <gtest/gtest.h>

#include <vector>

namespace ferd::devsim {
namespace {

using sim::DeviceVerdict;

TEST(DevsimStatus, SumsUpTheDevicesInOrder) {
    const DeviceEnd untouched{.verdict = DeviceVerdict::Untouched, .overruns = false};
    const DeviceEnd unfinished{.verdict = DeviceVerdict::Unfinished, .overruns = false};
    const DeviceEnd differs{.verdict = DeviceVerdict::Differs, .overruns = false};
    const DeviceEnd matches{.verdict = DeviceVerdict::Matches, .overruns = false};
    const DeviceEnd overran{.verdict = DeviceVerdict::Matches, .overruns = true};
    struct Case {
        const char* what;
        std::vector<DeviceEnd> ends;
        bool once;
        bool serverStayed;
        int expected;
    };
    const Case cases[] = {
        // One device plays until stopped, whatever an updater did to it; --once judges it.
        {"lone, stopped mid-update", {unfinished}, false, true, kExitOk},
        {"lone, once, updated", {matches}, true, true, kExitOk},
        {"lone, once, never updated", {untouched}, true, true, kExitUnfinished},
        {"lone, once, wrong flash", {differs}, true, true, kExitFlashDiffers},
        {"lone, once, input overran", {overran}, true, true, kExitOverruns},
        // Of several, every device an update reached must hold the plan; the others may rest.
        {"several, one updated", {untouched, matches, untouched}, false, true, kExitOk},
        {"several, none updated", {untouched, untouched}, false, true, kExitOk},
        {"several, one wrong flash", {matches, untouched, differs}, false, true, kExitFlashDiffers},
        {"several, the first failure counts",
         {untouched, unfinished, differs},
         false,
         true,
         kExitUnfinished},
        {"several, once, one never updated", {matches, untouched}, true, true, kExitUnfinished},
        {"several, once, all updated", {matches, matches}, true, true, kExitOk},
        {"the server gone wins", {matches, differs}, false, false, kExitServerGone},
        {"the server gone, lone", {matches}, true, false, kExitServerGone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DevsimExitStatus(c.ends, c.once, c.serverStayed), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace ferd::devsim
