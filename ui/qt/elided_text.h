// Fitting a text of several lines into a label's width: Qt strings and metrics, no widgets.
#pragma once

#include <QString>

class QFontMetrics;

namespace ferd {

// text with each line longer than width cut in its middle, so that both ends of a folder path
// stay readable.
[[nodiscard]] QString ElideLines(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace ferd
