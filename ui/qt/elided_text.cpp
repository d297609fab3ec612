// Lines cut in their middle.
#include "ui/qt/elided_text.h"

#include <QFontMetrics>
#include <QStringList>

namespace ferd {

QString ElideLines(const QString& text, const QFontMetrics& metrics, int width) {
    // Each line is cut by itself, so a long folder path does not cost the line below it any text.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = metrics.elidedText(line, Qt::ElideMiddle, width);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace ferd
