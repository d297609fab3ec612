// Dialog units to pixels: a quarter of the base width, an eighth of the base height, rounded.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/qt/dialog_units.h"

namespace ferd {
namespace {

// Checks the conversion for fixed base units and that base units taken from a font grow with it.
TEST(DialogUnits, ConvertWithTheBaseUnitsAndRound) {
    const CDialogUnits units(7, 15);
    struct Case {
        int dlu;
        int x;
        int y;
    };
    // With base 7 by 15, 239 units give 239*7/4 = 418.25, so 418 across; 4 units give 4*15/8 =
    // 7.5, so 8 down.
    const Case cases[] = {
        {0, 0, 0}, {1, 2, 2}, {4, 7, 8}, {8, 14, 15}, {239, 418, 448}, {161, 282, 302},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(units.X(c.dlu), c.x) << c.dlu;
        EXPECT_EQ(units.Y(c.dlu), c.y) << c.dlu;
    }
    EXPECT_EQ(units.ToPixels(DluRect{119, 138, 50, 16}), QRect(208, 259, 88, 30));
    EXPECT_EQ(units.ToPixels(DluSize{239, 161}), QSize(418, 302));
}

TEST(DialogUnits, FollowTheFont) {
    QFont small = QApplication::font();
    small.setPointSize(8);
    QFont large = small;
    large.setPointSize(16);
    const CDialogUnits a(small);
    const CDialogUnits b(large);
    // Four units across are the base width, eight down the base height.
    EXPECT_GT(b.X(4), a.X(4));
    EXPECT_GT(b.Y(8), a.Y(8));
    EXPECT_GT(a.X(4), 0);
}

}  // namespace
}  // namespace ferd
