// Saves a picture of one window of the running X display (by its id, in decimal or 0x hex), or
// of the whole screen with id 0: the screenshot script's camera.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ferd_screen_grab WINDOW-ID FILE.png\n";
        return 2;
    }
    QGuiApplication application(argc, argv);
    bool ok = false;
    const WId window = QString::fromLocal8Bit(argv[1]).toULongLong(&ok, 0);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!ok || screen == nullptr) {
        std::cerr << "no such window or no screen: " << argv[1] << '\n';
        return 1;
    }
    const QPixmap picture = screen->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]))) {
        std::cerr << "can't grab window " << argv[1] << " into " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
