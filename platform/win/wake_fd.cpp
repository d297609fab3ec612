// CWakeFd as a manual-reset event. The flag spares the system call when a wake-up is already
// pending, as the eventfd's does on Linux.
#include <windows.h>

#include <algorithm>

#include "platform/wake_fd.h"

namespace ferd {

CWakeFd::CWakeFd() : m_hWait(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CWakeFd::~CWakeFd() {
    if (m_hWait != kNoWaitable) {
        ::CloseHandle(m_hWait);
    }
}

void CWakeFd::Raise() {
    if (m_hWait == kNoWaitable || m_bRaised.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    ::SetEvent(m_hWait);
}

void CWakeFd::Clear() {
    if (m_hWait == kNoWaitable) {
        return;
    }
    // The event first, then the flag, for the same reason as the eventfd's counter on Linux: a
    // Raise between the two writes nothing, but what it announced is seen by the waiter, which
    // looks after Clear.
    ::ResetEvent(m_hWait);
    m_bRaised.exchange(false, std::memory_order_acq_rel);
}

bool CWakeFd::SleepUnlessRaised(std::chrono::milliseconds time) const {
    const auto until = std::chrono::steady_clock::now() + time;
    while (!IsRaised()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (m_hWait == kNoWaitable) {
            ::Sleep(static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1)));
            continue;
        }
        (void)::WaitForSingleObject(
            m_hWait, static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1)));
    }
    return true;
}

}  // namespace ferd
