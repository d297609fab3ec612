// Writes the application icon as <folder>/<size>/ferdupdator.png for each size given, for the
// desktop's icon theme; with --ico, one Windows icon file holding each size (the Windows window's
// resource 128), so that every icon comes from the one drawing.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "ui/qt/app_icon.h"

namespace {

void Put16(QByteArray& out, unsigned value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(QByteArray& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// One image of an icon file: a bitmap with alpha (and an empty mask) up to 48 pixels, which every
// Windows reads; PNG above, as Windows' own 256-pixel icons are.
QByteArray IconImage(int size) {
    const QImage image = ferd::DrawAppIcon(size).convertToFormat(QImage::Format_ARGB32);
    QByteArray out;
    if (size > 48) {
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out;
    }
    const auto side = static_cast<std::uint32_t>(size);
    Put32(out, 40);        // BITMAPINFOHEADER
    Put32(out, side);      // width
    Put32(out, side * 2);  // height: the colours and the mask
    Put16(out, 1);         // planes
    Put16(out, 32);        // bits per pixel
    Put32(out, 0);         // BI_RGB
    const std::uint32_t maskRow = ((side + 31) / 32) * 4;
    Put32(out, side * side * 4 + maskRow * side);
    for (int i = 0; i < 4; ++i) {
        Put32(out, 0);  // resolution and palette: none
    }
    for (int y = size - 1; y >= 0; --y) {  // bottom-up
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            Put32(out, row[x]);  // ARGB32 in memory is B, G, R, A on a little-endian host
        }
    }
    out.append(QByteArray(static_cast<int>(maskRow * side), '\0'));
    return out;
}

int WriteIco(const QString& file, const std::vector<int>& sizes) {
    std::vector<QByteArray> images;
    for (int size : sizes) {
        images.push_back(IconImage(size));
    }
    QByteArray out;
    Put16(out, 0);
    Put16(out, 1);  // an icon
    Put16(out, static_cast<unsigned>(sizes.size()));
    auto offset = static_cast<std::uint32_t>(6 + 16 * sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto side = static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]);
        out.append(side);
        out.append(side);
        out.append('\0');  // no palette
        out.append('\0');
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<std::uint32_t>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const QByteArray& image : images) {
        out.append(image);
    }
    QFile target(file);
    if (!target.open(QIODevice::WriteOnly) || target.write(out) != out.size()) {
        std::cerr << "can't write " << file.toStdString() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool ico = argc > 1 && std::string(argv[1]) == "--ico";
    const int first = ico ? 2 : 1;
    if (argc < first + 2) {
        std::cerr << "usage: ferd_write_icons FOLDER SIZE...\n"
                     "       ferd_write_icons --ico FILE.ico SIZE...\n";
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[first]);
    std::vector<int> sizes;
    for (int i = first + 1; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > (ico ? 256 : 1024)) {
            std::cerr << "bad size: " << argv[i] << '\n';
            return 2;
        }
        sizes.push_back(size);
    }
    if (ico) {
        return WriteIco(target, sizes);
    }
    for (int size : sizes) {
        const QString sub = target + QLatin1Char('/') + QString::number(size);
        if (!QDir().mkpath(sub) || !ferd::DrawAppIcon(size).save(sub + "/ferdupdator.png")) {
            std::cerr << "can't write the icon into " << sub.toStdString() << '\n';
            return 1;
        }
    }
    return 0;
}
