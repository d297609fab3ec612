// CAboutDlg: the About box (dialog 100) with the icon, the product line, the maker's notice and
// the firmware the window writes.
#pragma once

#include <QDialog>
#include <QString>

namespace ferd {

class CAboutDlg : public QDialog {
public:
    // firmware: the window's firmware line, shown as it is.
    explicit CAboutDlg(const QString& firmware, QWidget* parent = nullptr);
};

}  // namespace ferd
