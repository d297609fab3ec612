/*
 * Forks and executes a program with its standard streams redirected, then tracks it by polling.
 * Standard error goes to a temporary file, and so does standard output unless a pipe was asked
 * for; the files are read afresh on each request, so a test can watch a running child. Wait,
 * Signal and the destructor go through Running, which collects the exit status once and remembers
 * it, so that a process id already given back to the system is not signalled.
 */
#include "tests/cli/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace ferd::test {
namespace {

// A new private file for one of the child's output streams.
std::string TempPath() {
    // mkstemp fills in the X's in place and creates the file, so the child can open it by name
    // without O_CREAT.
    std::string path = "/tmp/ferd-child-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) {
        close(fd);
    }
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

CChildProcess::CChildProcess(const std::string& program, const std::vector<std::string>& args,
                             ChildOutput output)
    : m_OutPath(TempPath()), m_ErrPath(TempPath()) {
    std::array<int, 2> pipeEnds{-1, -1};
    // Close-on-exec keeps the child's program from inheriting the reading end; otherwise a
    // ClosedPipe would still have a reader, the child itself.
    if (output != ChildOutput::File && pipe2(pipeEnds.data(), O_CLOEXEC) == 0) {
        // The smallest a pipe can be: a few lines of output fill it.
        (void)fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
    }
    // Built before the fork, leaving only system calls for the child to make before execv. The
    // pointers borrow from program and args.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    m_Pid = fork();
    if (m_Pid == 0) {
        const int out =
            pipeEnds[1] >= 0 ? pipeEnds[1] : open(m_OutPath.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(m_ErrPath.c_str(), O_WRONLY | O_TRUNC);
        // The duplicate does not inherit close-on-exec, so standard output survives execv.
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. 127 is the shell's status for a command not found, and
        // _exit skips the exit handlers copied from the parent.
        _exit(127);
    }
    if (pipeEnds[1] >= 0) {
        close(pipeEnds[1]);
        if (output == ChildOutput::UnreadPipe) {
            m_nUnreadPipe = pipeEnds[0];
        } else {
            close(pipeEnds[0]);
        }
    }
}

CChildProcess::~CChildProcess() {
    // Asked to end first: a JACK client killed outright stalls a synchronous server, and the
    // messages of other tests' clients on it can be lost.
    if (Running()) {
        kill(m_Pid, SIGTERM);
        (void)Wait(std::chrono::seconds(10));
    }
    std::remove(m_OutPath.c_str());
    std::remove(m_ErrPath.c_str());
    if (m_nUnreadPipe >= 0) {
        close(m_nUnreadPipe);
    }
}

bool CChildProcess::Running() {
    // A status of -1 means that no end has been recorded yet.
    if (m_Pid <= 0 || m_nStatus != -1) {
        return false;
    }
    int status = 0;
    if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
        // A child ended by SIGTERM (15) gives 128 + 15 = 143, as a shell would report it.
        m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int CChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_Pid, SIGKILL);
            // Collects the killed child so that no zombie stays. Clearing m_Pid then makes Running
            // false, and a repeated Wait returns -1 at once.
            waitpid(m_Pid, nullptr, 0);
            m_nStatus = -1;
            m_Pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_nStatus;
}

void CChildProcess::Signal(int signal) {
    if (Running()) {
        kill(m_Pid, signal);
    }
}

std::string CChildProcess::Output() const {
    return ReadFile(m_OutPath);
}
std::string CChildProcess::Errors() const {
    return ReadFile(m_ErrPath);
}

}  // namespace ferd::test
