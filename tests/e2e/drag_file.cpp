// A file manager's drag, for the X test: shows a window titled "arrastre";
// a press in it drags FILE as a file:// URL. Prints the action taken, and
// quits three seconds after the drop.
//   drag_file FILE
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source final : public QWidget {
public:
    explicit Source(QString path) : path_(std::move(path))
    {
        setWindowTitle(QStringLiteral("arrastre"));
        resize(120, 80);
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path_)});
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("%s\n", action == Qt::CopyAction ? "copied" : "ignored");
        std::fflush(stdout);
        // The target asks for the data after the drop: stay to answer it,
        // as a file manager would.
        QTimer::singleShot(3000, qApp, &QApplication::quit);
    }

private:
    QString path_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drag_file FILE\n");
        return 2;
    }
    Source source(QString::fromLocal8Bit(argv[1]));
    source.move(0, 0);
    source.show();
    return QApplication::exec();
}
