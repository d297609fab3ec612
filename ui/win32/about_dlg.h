// CAboutDlg: the Windows About box, dialog 100 from the program's resources: the icon, the
// product line, the notice line and the firmware the window writes; OK, Esc or the close box
// close it.
#pragma once

#include <string>

#include "ui/win32/windows_api.h"

namespace ferd::win32 {

class CAboutDlg {
public:
    // firmware: the window's firmware line, shown as it is.
    explicit CAboutDlg(std::string firmware) : m_Firmware(std::move(firmware)) {}

    // GUI thread: runs the box modally over owner, centred on it, until it closes. While it runs,
    // *open holds the box's window (for closing it from outside) and null again after.
    void DoModal(HWND owner, HWND* open);

private:
    static INT_PTR CALLBACK DialogProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);

    std::string m_Firmware;
    HWND* m_pOpen = nullptr;
};

// GUI thread: centres window over owner (or on its screen without one), kept on that screen.
void CentreOver(HWND window, HWND owner);

}  // namespace ferd::win32
