#include "cli/early_signal_exit.h"

#include <unistd.h>

#include <ctime>

#include "cli/exit_codes.h"

namespace ferd::cli {

CEarlySignalExit::CEarlySignalExit(const sigset_t& signals) : m_Signals(signals) {
    m_Watcher = std::thread([this] {
        while (!m_bReleased.load()) {
            const timespec poll{0, 50'000'000};
            const int signal = sigtimedwait(&m_Signals, nullptr, &poll);
            if (signal > 0 && !m_bReleased.load()) {
                static constexpr char kText[] = "Aborted.\n";
                (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
                _exit(static_cast<int>(ExitCode::Aborted));
            }
            if (signal > 0) {
                // Taken just after the release: hand it on to the update's loop.
                kill(getpid(), signal);
                return;
            }
        }
    });
}

CEarlySignalExit::~CEarlySignalExit() {
    Release();
}

void CEarlySignalExit::Release() {
    m_bReleased.store(true);
    if (m_Watcher.joinable()) {
        m_Watcher.join();
    }
}

}  // namespace ferd::cli
