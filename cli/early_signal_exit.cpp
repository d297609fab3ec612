#include "cli/early_signal_exit.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "cli/exit_codes.h"

namespace ferd::cli {

CEarlySignalExit::CEarlySignalExit(const CStopSignals& stops) : m_Stops(stops) {
    // Without anything to wait on (no descriptors left) the signals simply wait for the update's
    // loop.
    if (m_Stops.Valid() && m_Released.Valid()) {
        m_Watcher = std::thread([this] { Watch(); });
    }
}

CEarlySignalExit::~CEarlySignalExit() {
    Release();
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
    const std::array<NativeWaitable, 2> waitables{m_Released.Waitable(), m_Stops.Waitable()};
    for (;;) {
        const WaitAnyResult woken = WaitAny(waitables, std::nullopt);
        if (woken.status != WaitAnyStatus::Ready || woken.index == 0) {
            return;
        }
        // Only the wait has seen the signal so far: once released, it stays pending for the
        // update.
        std::lock_guard lock(m_Mutex);
        if (m_bReleased) {
            return;
        }
        if (m_Stops.Take()) {
            std::fputs("Aborted.\n", stderr);
            std::fflush(stderr);
            std::_Exit(static_cast<int>(ExitCode::Aborted));
        }
    }
}

}  // namespace ferd::cli
