// What the window says about its firmware: the firmware line (source, version stamp, short
// digest, exactly as CFirmwareSet gives them) and the boxes that refuse a set. Qt strings only;
// no widgets.
#pragma once

#include <QString>

class QFontMetrics;

#include "firmware/firmware_set.h"

namespace ferd {

// "Firmware: <source>": the set's SourceText.
[[nodiscard]] QString FirmwareSourceLine(const CFirmwareSet& set);
// "Stamp: <version stamp>   Digest: <short digest>".
[[nodiscard]] QString FirmwareStampLine(const CFirmwareSet& set);
// Both lines, one under the other: the window's firmware line and the About box's.
[[nodiscard]] QString FirmwareText(const CFirmwareSet& set);
// text with each line longer than width cut in its middle, so that both ends of a folder path
// stay readable.
[[nodiscard]] QString ElideLines(const QString& text, const QFontMetrics& metrics, int width);

// Execute with test images: what is wrong and what a desktop user can do about it.
[[nodiscard]] QString PlaceholderRefusalText();
// A chosen folder that holds copies of the test images.
[[nodiscard]] QString PlaceholderFolderText(const QString& folder);
// A chosen folder that cannot be used: problems names every file at fault, one a line.
[[nodiscard]] QString BadFolderText(const QString& folder, const QString& problems);

}  // namespace ferd
