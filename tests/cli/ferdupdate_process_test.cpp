// ferdupdate run as a process against ferd-devsim over JACK, as a script would use it.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <thread>

#include "tests/cli/child_process.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CChildProcess;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A ferd-devsim under a name of the test's own, so that tests running side by side on one JACK
// server never meet.
class CDevsim {
public:
    CDevsim(const std::string& name, std::vector<std::string> flags) : m_Name(name) {
        flags.insert(flags.begin(), {"--name", name, "--once"});
        m_pProcess = std::make_unique<CChildProcess>(FERD_DEVSIM_PATH, flags);
    }
    // False when it did not come up (no JACK server).
    bool WaitReady() {
        for (int i = 0; i < 500 && m_pProcess->Running(); ++i) {
            if (m_pProcess->Output().find("ready") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    CChildProcess& Process() { return *m_pProcess; }
    const std::string& Name() const { return m_Name; }

private:
    std::string m_Name;
    std::unique_ptr<CChildProcess> m_pProcess;
};

struct Outcome {
    int exit;
    std::string out;
    std::string err;
};

Outcome Update(const CDevsim& device, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--in", device.Name(), "--out", device.Name()};
    args.insert(args.end(), extra.begin(), extra.end());
    CChildProcess updater(FERDUPDATE_PATH, args);
    const int exit = updater.Wait(120s);
    return {exit, updater.Output(), updater.Errors()};
}

#define START_DEVSIM(var, name, ...)                                             \
    CDevsim var(name, __VA_ARGS__);                                              \
    if (!var.WaitReady()) {                                                      \
        GTEST_SKIP() << "ferd-devsim did not start: is a JACK server running?\n" \
                     << var.Process().Errors();                                  \
    }

TEST(FerdupdateProcess, UpdatesTheSimulatorAndTheFlashIsVerified) {
    START_DEVSIM(device, "FerdTest Success", {"--initial-flash", "old"});
    const Outcome run = Update(device, {"--json"});
    EXPECT_EQ(run.exit, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind(R"({"event":")", 0), 0u) << line;
        ASSERT_EQ(line.back(), '}') << line;
    }
    EXPECT_EQ(
        lines.back(),
        R"({"event":"outcome","completed":true,"exit":0,"text":"Version update completed."})");
    EXPECT_NE(run.out.find(R"({"event":"step","text":"12/12"})"), std::string::npos);
    EXPECT_EQ(device.Process().Wait(10s), 0) << "the simulator's flash holds the plan\n"
                                             << device.Process().Output();
}

TEST(FerdupdateProcess, FailuresGiveTheirTextAndExitStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        int exit;
        const char* text;
    };
    const Case cases[] = {
        {"FerdTest NotInUpdateMode",
         {"--not-in-update-mode"},
         5,
         "Please set the Version update mode."},
        {"FerdTest IllegalDevice", {"--device-code", "12345678"}, 5, "Illegal device connected."},
        {"FerdTest EraseErrors", {"--erase-errors", "7"}, 6, "Transfer error occurred."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_DEVSIM(device, c.name, c.flags);
        const Outcome run = Update(device);
        EXPECT_EQ(run.exit, c.exit) << run.out << run.err;
        EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Version update completed."), std::string::npos);
    }
}

TEST(FerdupdateProcess, NoAnswerIsATimeOut) {
    // The identity wait is the shortest built-in limit: 30 s of real time.
    START_DEVSIM(device, "FerdTest Silent", {"--drop-replies", "1"});
    const Outcome run = Update(device, {"--json"});
    EXPECT_EQ(run.exit, 4);
    EXPECT_NE(run.err.find("Time out error(1)"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.out).back(),
              R"x({"event":"outcome","completed":false,"exit":4,"text":"Time out error(1)"})x");
}

TEST(FerdupdateProcess, CtrlCInTheMiddleAbortsPromptly) {
    START_DEVSIM(device, "FerdTest Interrupted", {});
    CChildProcess updater(FERDUPDATE_PATH,
                          {"--in", device.Name(), "--out", device.Name(), "--json"});
    // Wait until blocks are being written, then interrupt.
    bool writing = false;
    for (int i = 0; i < 3000 && !writing && updater.Running(); ++i) {
        writing = updater.Output().find("Data transmit") != std::string::npos;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(writing) << updater.Errors();
    updater.Signal(SIGINT);
    EXPECT_EQ(updater.Wait(10s), 130);  // how fast: bench/ctrl_c_latency.sh
    EXPECT_EQ(Lines(updater.Output()).back(),
              R"({"event":"outcome","completed":false,"exit":130,"text":"Update aborted."})");
    // The device saw no finish: its update stays unfinished.
    device.Process().Signal(SIGTERM);
    EXPECT_EQ(device.Process().Wait(10s), 2);
}

TEST(FerdupdateProcess, PortErrorsAreClearMessages) {
    CChildProcess updater(FERDUPDATE_PATH, {"--in", "No Such Port", "--out", "99"});
    EXPECT_EQ(updater.Wait(20s), 3);
    EXPECT_NE(updater.Errors().find("No MIDI OUT port is named, addressed or numbered \"99\""),
              std::string::npos)
        << updater.Errors();
    CChildProcess usage(FERDUPDATE_PATH, {"--no-such-flag"});
    EXPECT_EQ(usage.Wait(20s), 2);
}

}  // namespace
}  // namespace ferd
