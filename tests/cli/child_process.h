// Runs a program as a child process with its output captured, for tests that drive ferdupdate
// and ferd-devsim as a user would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ferd::test {

// Where the child's standard output goes.
enum class ChildOutput {
    File,        // a file that Output() reads
    UnreadPipe,  // a pipe of one page that nobody reads (Output() is empty)
    ClosedPipe,  // a pipe whose reader has gone (ferdupdate --json | head -1, once head ended)
};

class CChildProcess {
public:
    // Starts program with args; standard output and error go to files read by Output/Errors.
    CChildProcess(const std::string& program, const std::vector<std::string>& args,
                  ChildOutput output = ChildOutput::File);
    ~CChildProcess();  // ends a child that still runs: SIGTERM, then SIGKILL after 10 s
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // The exit status, or -1 when it did not end within timeout (it is then killed), or
    // 128 + the signal that ended it.
    int Wait(std::chrono::milliseconds timeout);
    void Signal(int signal);
    [[nodiscard]] bool Running();
    [[nodiscard]] std::string Output() const;
    [[nodiscard]] std::string Errors() const;

private:
    pid_t m_Pid = -1;
    int m_nStatus = -1;
    std::string m_OutPath;
    std::string m_ErrPath;
    int m_nUnreadPipe = -1;  // the reading end of an UnreadPipe, kept open and never read
};

}  // namespace ferd::test
