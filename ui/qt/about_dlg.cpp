// The About box: its controls placed from the dialog template, OK or Esc closes it.
#include "ui/qt/about_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "project_version.h"
#include "ui/dialog_templates.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/elided_text.h"
#include "ui/window_texts.h"

namespace ferd {

CAboutDlg::CAboutDlg(const QString& firmware, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    using namespace about_dialog;
    const CDialogUnits units(font());
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setFixedSize(units.ToPixels(kSize));

    auto* icon = new QLabel(this);
    icon->setGeometry(units.ToPixels(kIcon.rect));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int iconSide = std::min(icon->width(), icon->height());
    icon->setPixmap(AppIcon().pixmap(iconSide, iconSide));

    // The notice line's wording is ours: the program's name and version, and what it is for.
    auto* notice =
        new QLabel(QString::fromStdString(AboutNoticeText(std::string(kProjectVersion))), this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setGeometry(units.ToPixels(kNotice.rect));

    m_Firmware = new QLabel(this);
    m_Firmware->setObjectName(QStringLiteral("firmware"));
    m_Firmware->setGeometry(units.ToPixels(kFirmware.rect));
    m_Firmware->setText(ElideLines(firmware, m_Firmware->fontMetrics(), m_Firmware->width()));
    m_Firmware->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_Firmware->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_Firmware->setToolTip(firmware);

    auto* ok = new QPushButton(QString::fromUtf8(kOk.text), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(units.ToPixels(kOk.rect));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    m_VersionEdit = new QLineEdit(this);
    m_VersionEdit->setObjectName(QStringLiteral("version"));
    m_VersionEdit->setGeometry(units.ToPixels(kVersion.rect));
    m_VersionEdit->setReadOnly(true);
    m_VersionEdit->setFrame(false);
    QPalette palette = m_VersionEdit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    m_VersionEdit->setPalette(palette);
    m_VersionEdit->setText(QString::fromUtf8(kProductLine));

    setTabOrder(ok, m_VersionEdit);
    ok->setFocus();
}

}  // namespace ferd
