// The Windows system menu: the item is appended with AppendMenuW and arrives as WM_SYSCOMMAND.
#include <windows.h>

#include <QWidget>

#include "ui/qt/system_menu.h"

namespace ferd {

bool AppendSystemMenuItem(QWidget& window, int commandId, const QString& text) {
    HMENU menu = ::GetSystemMenu(reinterpret_cast<HWND>(window.winId()), FALSE);
    if (menu == nullptr || text.isEmpty()) {
        return false;
    }
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    return ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(commandId),
                         reinterpret_cast<LPCWSTR>(text.utf16())) != 0;
}

bool IsSystemMenuCommand(const QByteArray& eventType, void* message, int commandId) {
    if (eventType != "windows_generic_MSG") {
        return false;
    }
    const MSG* msg = static_cast<const MSG*>(message);
    // The low four bits of a system command are the system's own.
    return msg->message == WM_SYSCOMMAND &&
           (msg->wParam & 0xFFF0) == static_cast<WPARAM>(commandId);
}

}  // namespace ferd
