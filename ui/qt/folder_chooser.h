// How the window asks for a firmware folder: a function, so that tests hand in a path without a
// real file dialog.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ferd {

// GUI thread: the chosen folder, or an empty string when the user cancelled. start is the folder
// the chooser opens at (may be empty).
using FolderChooser = std::function<QString(QWidget* parent, const QString& start)>;

// The system's folder dialog.
[[nodiscard]] FolderChooser SystemFolderChooser();

}  // namespace ferd
