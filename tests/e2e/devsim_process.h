// ferd-devsim as a child process: started with its flags, killed like a device that is pulled
// out, and waited for with its exit code and output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ferd::test {

class CDevsimProcess {
public:
    // Starts the executable with the arguments; its output goes to a file of its own. The child
    // dies with this process, so a failed test leaves no device behind.
    CDevsimProcess(const std::string& executable, const std::vector<std::string>& arguments);
    // Kills the child if it still runs.
    ~CDevsimProcess();
    CDevsimProcess(const CDevsimProcess&) = delete;
    CDevsimProcess& operator=(const CDevsimProcess&) = delete;

    [[nodiscard]] bool Started() const { return m_nPid > 0; }
    // Any thread. SIGTERM: the device's client quits, as when it is pulled out.
    void Quit();
    // Its exit code, or nothing when it did not exit in time (or died of a signal).
    [[nodiscard]] std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Whether it still runs (it is reaped once it has ended).
    [[nodiscard]] bool Running();
    // What it printed so far.
    [[nodiscard]] std::string Output() const;

private:
    pid_t m_nPid = -1;
    bool m_bReaped = false;
    std::optional<int> m_ExitCode;  // once reaped; nothing when killed by a signal
    std::string m_OutputPath;
};

}  // namespace ferd::test
