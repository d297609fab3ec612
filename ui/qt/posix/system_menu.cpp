// Platforms whose window menu belongs to the window manager: no item can be added to it.
#include "ui/qt/system_menu.h"

namespace ferd {

bool AppendSystemMenuItem(QWidget&, int, const QString&) {
    return false;
}

bool IsSystemMenuCommand(const QByteArray&, void*, int) {
    return false;
}

}  // namespace ferd
