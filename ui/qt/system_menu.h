// The window's system menu, where the platform lets a program extend it (Windows); elsewhere
// these report that there is none, and the window offers its items another way.
#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace ferd {

// GUI thread. Appends a separator and an item with commandId (a multiple of 16) to the system
// menu of window; false when the platform has no such menu.
bool AppendSystemMenuItem(QWidget& window, int commandId, const QString& text);

// GUI thread, from QWidget::nativeEvent: true when message chooses the item commandId.
[[nodiscard]] bool IsSystemMenuCommand(const QByteArray& eventType, void* message, int commandId);

}  // namespace ferd
