// CAboutDlg: the About box (dialog 100) with the icon, the product line and the maker's notice.
#pragma once

#include <QDialog>

class QLineEdit;

namespace ferd {

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The product line field (control 1003).
    [[nodiscard]] QLineEdit& VersionEdit() const { return *m_VersionEdit; }

private:
    QLineEdit* m_VersionEdit;
};

}  // namespace ferd
