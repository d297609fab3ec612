// CAboutDlg: the About box (dialog 100) with the icon, the product line, the maker's notice and
// the firmware the window writes.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace ferd {

class CAboutDlg : public QDialog {
public:
    // firmware: the window's firmware line, shown as it is.
    explicit CAboutDlg(const QString& firmware, QWidget* parent = nullptr);

    // The product line field (control 1003).
    [[nodiscard]] QLineEdit& VersionEdit() const { return *m_VersionEdit; }
    [[nodiscard]] QLabel& FirmwareLabel() const { return *m_Firmware; }

private:
    QLineEdit* m_VersionEdit;
    QLabel* m_Firmware;
};

}  // namespace ferd
