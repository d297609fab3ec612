// The About box: its texts set when it opens, closed by the dialog manager's default handling.
#include "ui/win32/about_dlg.h"

#include <algorithm>

#include "project_version.h"
#include "ui/dialog_templates.h"
#include "ui/win32/elided_text.h"
#include "ui/win32/wide_text.h"
#include "ui/window_texts.h"

namespace ferd::win32 {

void CentreOver(HWND window, HWND owner) {
    RECT box{};
    ::GetWindowRect(window, &box);
    HMONITOR monitor =
        ::MonitorFromWindow(owner != nullptr ? owner : window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(monitor, &info);
    RECT over = info.rcWork;
    if (owner != nullptr) {
        ::GetWindowRect(owner, &over);
    }
    const LONG width = box.right - box.left;
    const LONG height = box.bottom - box.top;
    LONG x = over.left + (over.right - over.left - width) / 2;
    LONG y = over.top + (over.bottom - over.top - height) / 2;
    x = std::clamp(x, info.rcWork.left, std::max(info.rcWork.left, info.rcWork.right - width));
    y = std::clamp(y, info.rcWork.top, std::max(info.rcWork.top, info.rcWork.bottom - height));
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAboutDlg::DoModal(HWND owner, HWND* open) {
    m_pOpen = open;
    (void)::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(about_dialog::kId), owner,
                            &CAboutDlg::DialogProc, reinterpret_cast<LPARAM>(this));
    if (m_pOpen != nullptr) {
        *m_pOpen = nullptr;
    }
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* self = reinterpret_cast<CAboutDlg*>(lParam);
            if (self->m_pOpen != nullptr) {
                *self->m_pOpen = box;
            }
            ::SetDlgItemTextW(box, about_dialog::kVersion.id,
                              Widen(about_dialog::kProductLine).c_str());
            ::SetDlgItemTextW(box, about_dialog::kNotice.id,
                              Widen(AboutNoticeText(std::string(kProjectVersion))).c_str());
            HWND firmware = ::GetDlgItem(box, about_dialog::kFirmware.id);
            ::SetWindowTextW(firmware, ElideLines(firmware, Widen(self->m_Firmware)).c_str());
            CentreOver(box, ::GetWindow(box, GW_OWNER));
            return TRUE;  // the focus goes to the first tab stop, OK
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(box, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace ferd::win32
