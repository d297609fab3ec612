#include "tests/support/fake_logind.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace ferd::test {
namespace {

using namespace std::chrono_literals;

// Starts argv with its standard input and output on pipes; the parent's ends come back.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            int* childIn, int* childOut) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The extra entries go in front of the inherited ones, because a lookup that takes the first
    // match, as getenv commonly does, must find them before an inherited value of the same name.
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) {
        envText.emplace_back(*e);
    }
    // Pointers are collected only once envText is complete, since growing that vector could move
    // the strings they point to.
    std::vector<char*> envp;
    for (std::string& e : envText) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    // The call returns an error number rather than -1, so anything but 0 is a failure. The pipes
    // are still handed back then, and the caller closes them.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. While it held the write end of the output, a read would
    // never report that the child had gone.
    close(in[0]);
    close(out[1]);
    *childIn = in[1];
    *childOut = out[0];
    return pid;
}

void End(pid_t& pid) {
    // The check matters because kill with a pid of -1 signals every process the user may signal.
    // Resetting pid makes a second call do nothing.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

void Close(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

CFakeLogind::CFakeLogind(bool withLogind) {
    Start(withLogind, {});
}

CFakeLogind::CFakeLogind(LogindAnswer answer, std::chrono::milliseconds lateBy) {
    switch (answer) {
        case LogindAnswer::AtOnce:
            Start(true, {});
            break;
        case LogindAnswer::Late:
            Start(true, {"--answer-after", std::to_string(lateBy.count())});
            break;
        case LogindAnswer::Never:
            Start(true, {"--never-answer"});
            break;
    }
}

void CFakeLogind::Start(bool withLogind, const std::vector<std::string>& logindArgs) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ferd-bus-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards pattern holds the real folder
    // name. m_Folder stays empty on failure, and the destructor then removes nothing.
    if (mkdtemp(pattern.data()) == nullptr) {
        m_StartError = "no temporary folder";
        return;
    }
    m_Folder = pattern;
    const std::string config = m_Folder + "/bus.conf";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the daemon reads it.
    std::ofstream(config)
        << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=)"
        << m_Folder << R"(/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
    int busIn = -1;
    // With --nofork the spawned process is the daemon itself, so m_BusPid is the one to signal and
    // wait for. The address is printed to descriptor 1, which is the pipe.
    m_BusPid = Spawn(
        {"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"},
        {}, &busIn, &m_BusOut);
    Close(busIn);
    if (m_BusPid < 0) {
        m_StartError =
            "dbus-daemon could not be started (install it: scripts/install-deps.sh test)";
        return;
    }
    const auto address = ReadLine(m_BusOut, m_BusBuffer, 20s);
    if (!address) {
        m_StartError = "dbus-daemon gave no address";
        return;
    }
    m_Address = *address;
    if (!withLogind) {
        return;
    }
    // Debian's own interpreter: python3-dbus is installed for it, not for one earlier on PATH.
    std::vector<std::string> args = {"/usr/bin/python3", FERD_FAKE_LOGIND_PATH};
    args.insert(args.end(), logindArgs.begin(), logindArgs.end());
    m_LogindPid = Spawn(args, {"DBUS_SYSTEM_BUS_ADDRESS=" + m_Address}, &m_LogindIn, &m_LogindOut);
    const auto ready = m_LogindPid > 0 ? ReadLine(m_LogindOut, m_LogindBuffer, 20s) : std::nullopt;
    // An empty optional also differs from "ready", so a failed spawn, a timeout and an early exit
    // all end up here.
    if (ready != "ready") {
        m_StartError =
            "the stand-in for logind did not start (python3-dbus and python3-gi: "
            "scripts/install-deps.sh test)";
    }
}

CFakeLogind::~CFakeLogind() {
    if (m_bExported) {
        // No saved value means the variable was not set before, so it is removed and not set to an
        // empty text.
        if (m_SavedAddress) {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", m_SavedAddress->c_str(), 1);
        } else {
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        }
    }
    Close(m_LogindIn);  // the stand-in ends when its input closes
    // No signal is sent: the wait relies on the closed input, which must therefore come first.
    if (m_LogindPid > 0) {
        waitpid(m_LogindPid, nullptr, 0);
        m_LogindPid = -1;
    }
    Close(m_LogindOut);
    End(m_BusPid);
    Close(m_BusOut);
    if (!m_Folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
}

void CFakeLogind::Export() {
    // Only the first call saves the earlier value. A second one would otherwise save this object's
    // own address and restore that.
    if (!m_bExported) {
        if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
            m_SavedAddress = old;
        }
        m_bExported = true;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", m_Address.c_str(), 1);
}

std::optional<std::string> CFakeLogind::NextEvent(std::chrono::milliseconds timeout) {
    if (m_LogindOut < 0) {
        return std::nullopt;
    }
    auto line = ReadLine(m_LogindOut, m_LogindBuffer, timeout);
    if (line) {
        m_Seen.push_back(*line);
    }
    return line;
}

std::optional<std::string> CFakeLogind::ReadLine(int fd, std::string& buffer,
                                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer is searched before waiting, because one read can bring several lines. After
        // "a\nb\n" the first call returns a and the next returns b without polling.
        if (const auto end = buffer.find('\n'); end != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
        // A timeout or an interrupting signal goes back to the top, where the time left is
        // computed anew, so interruptions do not extend the deadline.
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[512];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        // Zero means the child closed its output. An unfinished line stays in the buffer and is
        // not returned.
        if (got <= 0) {
            return std::nullopt;
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace ferd::test
