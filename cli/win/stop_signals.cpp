// The stop requests of the console as a manual-reset event. The system runs a console control
// handler on a thread of its own and hands it no context: it finds the event by a name made from
// the process id, so that no variable of the process is shared with it.
#include <windows.h>

#include <string>

#include "cli/stop_signals.h"

namespace ferd::cli {
namespace {

std::wstring StopEventName(DWORD processId) {
    return L"Local\\FerdUpdator.Stop." + std::to_wstring(processId);
}

// How long a console's close is held off, so that the update stops as it does for Ctrl-C (within
// a second) and says so: the system ends the process once the handler returns, or after 5 s.
constexpr DWORD kCloseGraceMs = 4000;

// The system's control thread. TRUE: handled, the process goes on and ends by the update's own
// way.
BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            break;
        default:
            return FALSE;
    }
    const HANDLE stop =
        ::OpenEventW(EVENT_MODIFY_STATE, FALSE, StopEventName(::GetCurrentProcessId()).c_str());
    if (stop == nullptr) {
        return FALSE;  // nobody to tell: the system's own handling ends the process
    }
    ::SetEvent(stop);
    ::CloseHandle(stop);
    if (event == CTRL_CLOSE_EVENT) {
        ::Sleep(kCloseGraceMs);  // the process normally ends before this returns
    }
    return TRUE;
}

}  // namespace

CStopSignals::CStopSignals() {
    const HANDLE event =
        ::CreateEventW(nullptr, TRUE, FALSE, StopEventName(::GetCurrentProcessId()).c_str());
    if (event == nullptr) {
        return;
    }
    if (::SetConsoleCtrlHandler(OnConsoleControl, TRUE) == 0) {
        ::CloseHandle(event);
        return;
    }
    m_hWait = event;
}

CStopSignals::~CStopSignals() {
    if (m_hWait != kNoWaitable) {
        ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
        ::CloseHandle(m_hWait);
    }
}

bool CStopSignals::Take() const {
    if (m_hWait == kNoWaitable || ::WaitForSingleObject(m_hWait, 0) != WAIT_OBJECT_0) {
        return false;
    }
    ::ResetEvent(m_hWait);
    return true;
}

std::string_view AbortedMeaning() {
    return "aborted by Ctrl-C, Ctrl-Break or closing the console";
}

}  // namespace ferd::cli
