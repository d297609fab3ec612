// Starting and reaping ferd-devsim. Between fork and exec only async-signal-safe calls run.
#include "tests/e2e/devsim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace ferd::test {

// Runs a program as a child whose standard output and error go to a temporary file, so that its
// output can be read both while it runs and after it has ended. The constructor forks and execs;
// Wait polls for the end and keeps the exit code. Once Wait has reaped the child, m_bReaped stops
// Quit and the destructor from signalling a process number the system may have given to another
// process.
CDevsimProcess::CDevsimProcess(const std::string& executable,
                               const std::vector<std::string>& arguments) {
    char path[] = "/tmp/ferd-devsim-XXXXXX";
    const int output = mkstemp(path);
    if (output < 0) {
        return;
    }
    m_OutputPath = path;
    std::vector<std::string> words{executable};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into words, which must not change before execv. Both are built before
    // the fork because allocating memory after it is not async-signal-safe.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    m_nPid = fork();
    if (m_nPid == 0) {
        // Linux sends this signal when the thread that forked ends, so that thread has to outlive
        // the child's use.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);  // the parent died before the line above
        }
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(output);
}

CDevsimProcess::~CDevsimProcess() {
    if (m_nPid > 0 && !m_bReaped) {
        // Asked to end first: a JACK client killed outright stalls a synchronous server for the
        // clients of the tests that run beside this one.
        kill(m_nPid, SIGTERM);
        bool ended = false;
        // Up to 1000 tries 10 ms apart give the child about ten seconds to quit before SIGKILL.
        for (int i = 0; i < 1000 && !ended; ++i) {
            ended = waitpid(m_nPid, nullptr, WNOHANG) == m_nPid;
            if (!ended) {
                usleep(10'000);
            }
        }
        if (!ended) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
        }
    }
    if (!m_OutputPath.empty()) {
        unlink(m_OutputPath.c_str());
    }
}

void CDevsimProcess::Quit() {
    if (m_nPid > 0 && !m_bReaped) {
        kill(m_nPid, SIGTERM);
    }
}

std::optional<int> CDevsimProcess::Wait(std::chrono::milliseconds timeout) {
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    while (m_nPid > 0 && !m_bReaped) {
        int status = 0;
        const pid_t done = waitpid(m_nPid, &status, WNOHANG);
        if (done == m_nPid) {
            m_bReaped = true;
            if (WIFEXITED(status)) {
                // Skipped after a death by signal, which leaves m_ExitCode empty.
                m_ExitCode = WEXITSTATUS(status);
            }
            break;
        }
        if (done < 0 || std::chrono::steady_clock::now() > giveUp) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_ExitCode;
}

bool CDevsimProcess::Running() {
    (void)Wait(std::chrono::milliseconds(0));
    return m_nPid > 0 && !m_bReaped;
}

std::string CDevsimProcess::Output() const {
    std::ifstream in(m_OutputPath);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace ferd::test
