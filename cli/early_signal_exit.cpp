#include "cli/early_signal_exit.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "cli/exit_codes.h"

namespace ferd::cli {

CEarlySignalExit::CEarlySignalExit(const sigset_t& signals)
    : m_Signals(signals), m_nSignalFd(signalfd(-1, &m_Signals, SFD_CLOEXEC | SFD_NONBLOCK)) {
    // Without descriptors to poll (none left) the signals simply wait for the update's loop.
    if (m_nSignalFd >= 0 && m_Released.Valid()) {
        m_Watcher = std::thread([this] { Watch(); });
    }
}

CEarlySignalExit::~CEarlySignalExit() {
    Release();
    if (m_nSignalFd >= 0) {
        close(m_nSignalFd);
    }
}

void CEarlySignalExit::Release() {
    {
        std::lock_guard lock(m_Mutex);
        m_bReleased = true;
    }
    m_Released.Raise();
    if (m_Watcher.joinable()) {
        m_Watcher.join();
    }
}

void CEarlySignalExit::Watch() {
    for (;;) {
        std::array<pollfd, 2> fds{{{m_Released.Fd(), POLLIN, 0}, {m_nSignalFd, POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        if (fds[1].revents == 0) {
            continue;
        }
        // Only poll has seen the signal so far: once released, it stays pending for the update.
        std::lock_guard lock(m_Mutex);
        if (m_bReleased) {
            return;
        }
        signalfd_siginfo info{};
        if (read(m_nSignalFd, &info, sizeof info) == sizeof info) {
            static constexpr char kText[] = "Aborted.\n";
            (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
            _exit(static_cast<int>(ExitCode::Aborted));
        }
    }
}

}  // namespace ferd::cli
