// ferdupdate against a device that floods it over JACK: ferd-devsim answering the update and,
// whenever it has nothing to answer, sending a burst of its own requests in every cycle for as
// long as it is connected.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/cli/child_process.h"
#include "tests/cli/devsim_child.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CChildProcess;
using test::CDevsimChild;

// The dispatcher answers a few of the requests and lets the rest go, and the received queue keeps
// its bounds: the update completes, though the flood never stops, and the flood is told once, on
// standard error and as a JSON warning, when the update has ended.
TEST(FerdupdateFlood, ADeviceThatFloodsUsIsUpdatedAllTheSameAndToldOnce) {
    CDevsimChild device("FerdTest Flood",
                        {"--initial-flash", "old", "--chatter", "--chatter-message", "identity",
                         "--chatter-burst", "64"});
    if (!device.WaitReady()) {
        GTEST_SKIP() << "ferd-devsim did not start: is a JACK server running?\n"
                     << device.Process().Errors();
    }
    CChildProcess updater(FERDUPDATE_PATH, {"--in", device.Name(), "--out", device.Name(),
                                            "--allow-placeholder-firmware", "--json"});
    EXPECT_EQ(updater.Wait(170s), 0) << updater.Errors();
    const std::string told =
        "requests of the device came faster than 40 a second and were not "
        "answered";
    const std::string errors = updater.Errors();
    const auto first = errors.find(told);
    EXPECT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find(told, first + 1), std::string::npos) << "only once\n" << errors;
    int warnings = 0;
    std::string last;
    std::istringstream lines(updater.Output());
    for (std::string line; std::getline(lines, line);) {
        const auto object = nlohmann::json::parse(line);
        if (object["event"] == "warning" &&
            object["text"].get<std::string>().find(told) != std::string::npos) {
            ++warnings;
        }
        last = object["event"];
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(last, "outcome");
    EXPECT_EQ(device.Process().Wait(20s), 0) << "the device's verdict\n"
                                             << device.Process().Output();
}

}  // namespace
}  // namespace ferd
