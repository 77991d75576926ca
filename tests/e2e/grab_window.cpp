// Saves a picture of one X window: grab_window WINDOW-ID FILE.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: grab_window WINDOW-ID FILE.png\n");
        return 2;
    }
    bool ok = false;
    // Base 0 takes the id in decimal, or in hex with a 0x prefix; a number that does not parse
    // leaves ok false, and the program exits with 1.
    const WId id = QString::fromLatin1(argv[1]).toULongLong(&ok, 0);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!ok || !screen)
        return 1;
    const QPixmap shot = screen->grabWindow(id);
    // The exit code is 0 only when the grab gave a picture and that picture saved as PNG.
    return !shot.isNull() && shot.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
