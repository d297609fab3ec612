// Dialog units from the font's metrics, rounded to the nearest pixel.
#include "ui/qt/dialog_units.h"

#include <QFontMetrics>
#include <algorithm>

namespace ferd {
namespace {

// a * b / c, rounded to the nearest integer (halves away from zero).
int MulDivRound(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width over the 52 Latin letters, as the classic dialog managers take it.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nBaseX = std::max(1, (letters + 26) / 52);
    m_nBaseY = std::max(1, metrics.height());
}

CDialogUnits::CDialogUnits(int baseX, int baseY)
    : m_nBaseX(std::max(1, baseX)), m_nBaseY(std::max(1, baseY)) {}

int CDialogUnits::X(int dlu) const {
    return MulDivRound(dlu, m_nBaseX, 4);
}

int CDialogUnits::Y(int dlu) const {
    return MulDivRound(dlu, m_nBaseY, 8);
}

QRect CDialogUnits::ToPixels(const DluRect& rect) const {
    return {X(rect.x), Y(rect.y), X(rect.cx), Y(rect.cy)};
}

QSize CDialogUnits::ToPixels(const DluSize& size) const {
    return {X(size.cx), Y(size.cy)};
}

}  // namespace ferd
