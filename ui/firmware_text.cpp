// The firmware line and the refusal boxes' texts.
#include "ui/firmware_text.h"

#include <QFontMetrics>
#include <QStringList>

namespace ferd {

// Builds the texts that the window shows about a firmware set and about a refused one. The set's
// strings are converted from std::string as UTF-8 and placed in fixed sentences. The full text is
// the source line and the stamp line joined by one newline, the separator at which ElideLines
// splits.
QString FirmwareSourceLine(const CFirmwareSet& set) {
    return QStringLiteral("Firmware: %1").arg(QString::fromStdString(set.SourceText()));
}

QString FirmwareStampLine(const CFirmwareSet& set) {
    // Both values go into one arg call, which fills %1 and %2 in a single pass, so a stamp that
    // itself contained "%2" would be shown as it is.
    return QStringLiteral("Stamp: %1   Digest: %2")
        .arg(QString::fromStdString(set.VersionStamp()), QString::fromStdString(set.ShortDigest()));
}

QString FirmwareText(const CFirmwareSet& set) {
    return FirmwareSourceLine(set) + QLatin1Char('\n') + FirmwareStampLine(set);
}

QString ElideLines(const QString& text, const QFontMetrics& metrics, int width) {
    // Each line is measured against width by itself; empty lines survive the split and the join.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = metrics.elidedText(line, Qt::ElideMiddle, width);
    }
    return lines.join(QLatin1Char('\n'));
}

// No option names or build flags: the person reading it started the program from a menu.
QString PlaceholderRefusalText() {
    return QStringLiteral(
        "This program carries no device firmware, only test images: writing them would leave "
        "the device unusable.\n\nChoose a folder with the device's firmware with Firmware..., "
        "then press Execute again.");
}

QString PlaceholderFolderText(const QString& folder) {
    return QStringLiteral(
               "The folder %1 holds only test images, not the device's firmware: writing them "
               "would leave the device unusable.\n\nChoose a folder with the device's firmware. "
               "The firmware stays as it was.")
        .arg(folder);
}

QString BadFolderText(const QString& folder, const QString& problems) {
    return QStringLiteral(
               "The firmware in the folder %1 cannot be used:\n\n%2\n\nThe firmware stays as it "
               "was.")
        .arg(folder, problems);
}

}  // namespace ferd
