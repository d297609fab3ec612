// The icon: a MIDI connector on a blue tile, with an arrow pointing down into a flash chip.
#include "ui/qt/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>
#include <numbers>

namespace ferd {

QImage DrawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);  // drawn on a 64 x 64 grid

    // Tile.
    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(0x2f, 0x6f, 0xc0));
    tile.setColorAt(1, QColor(0x15, 0x35, 0x70));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // MIDI connector: a ring with its five pins on an arc and the key notch at the top.
    const QPointF centre(25, 26);
    painter.setPen(QPen(Qt::white, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 16, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (int pin = 0; pin < 5; ++pin) {
        const double angle = std::numbers::pi * (1.0 + pin / 4.0);  // 180 to 360 degrees
        painter.drawEllipse(centre + QPointF(9.5 * std::cos(angle), -9.5 * std::sin(angle)), 2.4,
                            2.4);
    }
    painter.drawRect(QRectF(centre.x() - 2.5, centre.y() - 15, 5, 5));

    // Flash chip with its legs.
    painter.setBrush(QColor(0x20, 0x20, 0x28));
    painter.drawRoundedRect(QRectF(34, 44, 24, 13), 2, 2);
    painter.setBrush(QColor(0xd8, 0xd8, 0xd8));
    for (int leg = 0; leg < 4; ++leg) {
        painter.drawRect(QRectF(37 + leg * 5.5, 57, 2.5, 3.5));
    }

    // Arrow into the chip.
    painter.setBrush(QColor(0xff, 0xa5, 0x1a));
    const QPolygonF arrow({QPointF(42, 22), QPointF(50, 22), QPointF(50, 32), QPointF(56, 32),
                           QPointF(46, 42), QPointF(36, 32), QPointF(42, 32)});
    painter.drawPolygon(arrow);
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    }
    return icon;
}

}  // namespace ferd
