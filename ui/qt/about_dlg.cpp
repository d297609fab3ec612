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
    // The units come from this dialog's own font, so the box and its controls grow together when
    // the font is larger.
    const CDialogUnits units(font());
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setFixedSize(units.ToPixels(kSize));

    auto* icon = new QLabel(this);
    icon->setGeometry(units.ToPixels(kIcon.rect));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The shorter side is taken because the template rectangle need not be square in pixels: 40 by
    // 36 gives a picture of 36 by 36, which fits both ways.
    const int iconSide = std::min(icon->width(), icon->height());
    icon->setPixmap(AppIcon().pixmap(iconSide, iconSide));

    // The notice line's wording is ours: the program's name and version, and what it is for.
    auto* notice =
        new QLabel(QString::fromStdString(AboutNoticeText(std::string(kProjectVersion))), this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setGeometry(units.ToPixels(kNotice.rect));

    auto* firmwareLabel = new QLabel(this);
    firmwareLabel->setObjectName(QStringLiteral("firmware"));
    firmwareLabel->setGeometry(units.ToPixels(kFirmware.rect));
    // The cut depends on the label's width, so the geometry has to be set before this. The tool
    // tip below keeps the whole text, as the label itself holds only the shortened one.
    firmwareLabel->setText(
        ElideLines(firmware, firmwareLabel->fontMetrics(), firmwareLabel->width()));
    firmwareLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    firmwareLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    firmwareLabel->setToolTip(firmware);

    auto* ok = new QPushButton(QString::fromUtf8(kOk.text), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(units.ToPixels(kOk.rect));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // An edit and not a label, so the product line can be selected and copied with the keyboard as
    // well. Without a frame, and with the window's colour as its base, it looks like plain text.
    auto* version = new QLineEdit(this);
    version->setObjectName(QStringLiteral("version"));
    version->setGeometry(units.ToPixels(kVersion.rect));
    version->setReadOnly(true);
    version->setFrame(false);
    QPalette palette = version->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    version->setPalette(palette);
    version->setText(QString::fromUtf8(kProductLine));

    // The focus starts on OK rather than in the read-only line, so Space closes the box straight
    // away.
    setTabOrder(ok, version);
    ok->setFocus();
}

}  // namespace ferd
