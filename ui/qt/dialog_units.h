// Dialog units: the windows are laid out in units of the dialog font, a quarter of its average
// character width across and an eighth of its height down, so they keep their proportions.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include "ui/dialog_templates.h"

namespace ferd {

class CDialogUnits {
public:
    // Base units of the font: its average character width and its height in pixels.
    explicit CDialogUnits(const QFont& font);
    CDialogUnits(int baseX, int baseY);

    [[nodiscard]] int X(int dlu) const;
    [[nodiscard]] int Y(int dlu) const;
    [[nodiscard]] QRect ToPixels(const DluRect& rect) const;
    [[nodiscard]] QSize ToPixels(const DluSize& size) const;

private:
    int m_nBaseX;
    int m_nBaseY;
};

}  // namespace ferd
