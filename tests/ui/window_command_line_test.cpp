// The window's command line without a display: FerdUpdator run with an empty environment (no
// DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) answers --help and --version on the terminal, and
// refuses a wrong option with the usage status and a hint, as its man page says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "project_version.h"

namespace ferd::test {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int exit = -1;  // 128 + the signal when one ended it, -1 when it had to be killed
    std::string out;
    std::string err;
};

std::string Contents(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// FerdUpdator with arguments and nothing at all in its environment.
ProgramRun RunWithoutEnvironment(std::vector<std::string> arguments) {
    std::string pattern = (fs::temp_directory_path() / "ferd-window-cli-XXXXXX").string();
    const fs::path scratch = ::mkdtemp(pattern.data());
    const std::string out = (scratch / "out").string();
    const std::string err = (scratch / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT,
                                     0600);
    std::string program = FERDUPDATOR_PATH;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    char* noEnvironment[] = {nullptr};
    pid_t pid = -1;
    ProgramRun run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), noEnvironment) == 0) {
        int status = 0;
        bool ended = false;
        // A guard against a hang (a window that opened after all): nothing is timed.
        for (int i = 0; i < 2000 && !ended; ++i) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        run.exit = !ended                ? -1
                   : WIFEXITED(status)   ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                         : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = Contents(out);
    run.err = Contents(err);
    fs::remove_all(scratch);
    return run;
}

TEST(WindowCommandLine, AnsweredWithoutADisplay) {
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        std::vector<std::string> inOut;
        std::vector<std::string> inErr;
    };
    const std::string version = "FerdUpdator " + std::string(kProjectVersion) + "\nfirmware: ";
    const Case cases[] = {
        {{"--version"}, 0, {version}, {}},
        // Qt's own options are accepted and left to the application object.
        {{"-platform", "offscreen", "--version"}, 0, {version}, {}},
        {{"--help"},
         0,
         {"Usage: FerdUpdator [options]", "--firmware <DIR>", "--allow-placeholder-firmware",
          "--help-all"},
         {}},
        {{"-h"}, 0, {"--version"}, {}},
        {{"--help-all"}, 0, {"--firmware <DIR>", "--platform <platformName[:options]>"}, {}},
        {{"--bogus"},
         2,
         {},
         {"FerdUpdator: Unknown option 'bogus'.", "Run FerdUpdator --help for the options."}},
        {{"--firmware"}, 2, {}, {"Missing value after '--firmware'.", "--help"}},
        {{"stray"}, 2, {}, {"unexpected argument 'stray'", "--help"}},
        {{"--version", "--firmware", "/nonexistent/ferd"},
         2,
         {},
         {"Firmware folder \"/nonexistent/ferd\" cannot be used"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ProgramRun run = RunWithoutEnvironment(c.arguments);
        EXPECT_EQ(run.exit, c.exit) << run.err;
        for (const std::string& part : c.inOut) {
            EXPECT_NE(run.out.find(part), std::string::npos) << run.out;
        }
        for (const std::string& part : c.inErr) {
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        }
        if (c.exit == 0) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.out, "");
        }
    }
    // --help lists the window's options only; Qt's are for --help-all.
    EXPECT_EQ(RunWithoutEnvironment({"--help"}).out.find("platform"), std::string::npos);
}

}  // namespace
}  // namespace ferd::test
