// The folder chooser that the window uses outside tests.
#include "ui/qt/folder_chooser.h"

#include <QFileDialog>

namespace ferd {

FolderChooser SystemFolderChooser() {
    return [](QWidget* parent, const QString& start) {
        return QFileDialog::getExistingDirectory(
            parent, QStringLiteral("Choose the firmware folder"), start);
    };
}

}  // namespace ferd
