// The stop signals as a signalfd, blocked in every thread so that only a wait on it sees them.
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>

#include "cli/stop_signals.h"

namespace ferd::cli {
namespace {

// A closed terminal (SIGHUP) or SIGQUIT stops the update as Ctrl-C does, with its outcome told,
// instead of killing it halfway without a word.
sigset_t StopSignalSet() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&signals, stop);
    }
    return signals;
}

}  // namespace

CStopSignals::CStopSignals() {
    const sigset_t signals = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    m_hWait = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

CStopSignals::~CStopSignals() {
    if (m_hWait != kNoWaitable) {
        close(m_hWait);
    }
}

bool CStopSignals::Take() const {
    signalfd_siginfo info{};
    return m_hWait != kNoWaitable && read(m_hWait, &info, sizeof info) == sizeof info;
}

std::string_view AbortedMeaning() {
    return "aborted by Ctrl-C, SIGTERM, SIGHUP or SIGQUIT";
}

}  // namespace ferd::cli
