// Writes the application icon as <folder>/<size>/ferdupdator.png for each size given, for the
// desktop's icon theme.
#include <QDir>
#include <cstdlib>
#include <iostream>
#include <string>

#include "ui/qt/app_icon.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: ferd_write_icons FOLDER SIZE...\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::cerr << "bad size: " << argv[i] << '\n';
            return 2;
        }
        const QString sub = folder + QLatin1Char('/') + QString::number(size);
        if (!QDir().mkpath(sub) || !ferd::DrawAppIcon(size).save(sub + "/ferdupdator.png")) {
            std::cerr << "can't write the icon into " << sub.toStdString() << '\n';
            return 1;
        }
    }
    return 0;
}
