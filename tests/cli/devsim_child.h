// ferd-devsim as a child process under a name of the test's own, so that tests running side by
// side on one JACK server never meet.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/child_process.h"

namespace ferd::test {

class CDevsimChild {
public:
    CDevsimChild(const std::string& name, std::vector<std::string> flags) : m_Name(name) {
        flags.insert(flags.begin(), {"--name", name, "--once"});
        m_pProcess = std::make_unique<CChildProcess>(FERD_DEVSIM_PATH, flags);
    }
    // False when it did not come up (no JACK server).
    bool WaitReady() {
        using namespace std::chrono_literals;
        for (int i = 0; i < 500 && m_pProcess->Running(); ++i) {
            if (m_pProcess->Output().find("ready") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    CChildProcess& Process() { return *m_pProcess; }
    [[nodiscard]] const std::string& Name() const { return m_Name; }

private:
    std::string m_Name;
    std::unique_ptr<CChildProcess> m_pProcess;
};

}  // namespace ferd::test
