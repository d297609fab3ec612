// A lock holder in a process of its own, for tests of locks across real processes: it prints one
// line once it has tried its lock, and holds what it took until its input closes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace ferd::test {

class HolderProcess {
public:
    // environment: the holder's whole environment as NAME=value; this process's when empty.
    HolderProcess(std::string program, std::vector<std::string> arguments,
                  std::vector<std::string> environment = {}) {
        int toChild[2];
        int fromChild[2];
        // Close-on-exec, so that later copies do not keep this one's input open.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::vector<char*> argv{program.data()};
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        if (posix_spawn(&m_Pid, program.c_str(), &actions, nullptr, argv.data(),
                        environment.empty() ? environ : envp.data()) != 0) {
            m_Pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_hInput = toChild[1];
        m_pOutput = ::fdopen(fromChild[0], "r");
    }
    ~HolderProcess() {
        End();
        if (m_pOutput != nullptr) {
            std::fclose(m_pOutput);
        }
    }
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    [[nodiscard]] pid_t Pid() const { return m_Pid; }

    // The number the holder printed first; -1 when it printed none.
    int ReadNumber() {
        int number = -1;
        if (m_pOutput == nullptr || std::fscanf(m_pOutput, "%d", &number) != 1) {
            return -1;
        }
        return number;
    }
    // Ends the holder the normal way (its input closes) and returns its exit code.
    int End() {
        if (m_hInput >= 0) {
            ::close(m_hInput);
            m_hInput = -1;
        }
        return Reap();
    }
    void Kill() {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGKILL);
        }
        Reap();
    }

private:
    int Reap() {
        if (m_Pid <= 0) {
            return m_nExit;
        }
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
        m_Pid = -1;
        m_nExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_nExit;
    }

    pid_t m_Pid = -1;
    int m_hInput = -1;
    std::FILE* m_pOutput = nullptr;
    int m_nExit = -1;
};

}  // namespace ferd::test
