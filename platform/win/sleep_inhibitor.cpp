// Holding off sleep on Windows: SetThreadExecutionState(ES_SYSTEM_REQUIRED | ES_CONTINUOUS) holds
// for as long as the thread that asked lives or until it asks otherwise, so a thread of its own
// asks and then waits for the release event; the system forgets the request when that thread or
// the process ends, also on a crash. Windows asks nobody and names no holder: Take's who, timeout
// and stop do not apply and are ignored. Shutdown can't be held off this way; sleep can.
#include <windows.h>

#include <utility>

#include "platform/sleep_inhibitor.h"

namespace ferd {
namespace {

// The holding thread: its own handle of the release event, closed when it ends.
DWORD WINAPI HoldAwake(void* releaseEvent) {
    const HANDLE release = releaseEvent;
    (void)::SetThreadExecutionState(ES_SYSTEM_REQUIRED | ES_CONTINUOUS);
    (void)::WaitForSingleObject(release, INFINITE);
    (void)::SetThreadExecutionState(ES_CONTINUOUS);
    ::CloseHandle(release);
    return 0;
}

std::string SystemError(const char* what) {
    return std::string(what) + " failed (Windows error " + std::to_string(::GetLastError()) + ")";
}

}  // namespace

CSleepInhibitor::~CSleepInhibitor() {
    Release();
}

CSleepInhibitor::CSleepInhibitor(CSleepInhibitor&& other) noexcept
    : m_hLock(std::exchange(other.m_hLock, kNoNativeLock)), m_Problem(std::move(other.m_Problem)) {}

CSleepInhibitor& CSleepInhibitor::operator=(CSleepInhibitor&& other) noexcept {
    if (this != &other) {
        Release();
        m_hLock = std::exchange(other.m_hLock, kNoNativeLock);
        m_Problem = std::move(other.m_Problem);
    }
    return *this;
}

void CSleepInhibitor::Release() {
    if (m_hLock != kNoNativeLock) {
        ::SetEvent(m_hLock);  // the holding thread lets sleep go and ends
        ::CloseHandle(m_hLock);
        m_hLock = kNoNativeLock;
    }
}

CSleepInhibitor CSleepInhibitor::Take(std::string_view /*who*/,
                                      std::chrono::milliseconds /*timeout*/,
                                      NativeWaitable /*stop*/) {
    CSleepInhibitor result;
    const HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (release == nullptr) {
        result.m_Problem = SystemError("creating the sleep hold's event");
        return result;
    }
    HANDLE threadsCopy = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), release, ::GetCurrentProcess(), &threadsCopy, 0,
                          FALSE, DUPLICATE_SAME_ACCESS) == 0) {
        result.m_Problem = SystemError("copying the sleep hold's event");
        ::CloseHandle(release);
        return result;
    }
    const HANDLE thread = ::CreateThread(nullptr, 0, HoldAwake, threadsCopy, 0, nullptr);
    if (thread == nullptr) {
        result.m_Problem = SystemError("starting the sleep hold's thread");
        ::CloseHandle(threadsCopy);
        ::CloseHandle(release);
        return result;
    }
    ::CloseHandle(thread);  // it ends by itself once released
    result.m_hLock = release;
    return result;
}

std::string SleepNotHeldWarning(const CSleepInhibitor& inhibitor) {
    return "Warning: sleep is not held off during this update: " + inhibitor.Problem() +
           ". Keep the computer awake until the update has ended.";
}

}  // namespace ferd
