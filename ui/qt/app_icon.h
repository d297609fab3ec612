// The application icon (resource 128): drawn in code at any size, so that the window, the About
// box and the installed icon files all come from one picture.
#pragma once

#include <QIcon>
#include <QImage>

namespace ferd {

// The icon at size x size pixels, on a transparent background. Needs no QApplication.
[[nodiscard]] QImage DrawAppIcon(int size);
// The icon at the sizes that title bars, task bars and the About box use.
[[nodiscard]] QIcon AppIcon();

}  // namespace ferd
