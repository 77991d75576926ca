// The window's costs against QPlainTextEdit::setPlainText of the same text:
// a cipher run over 100,000 (and, with --large, 1,000,000) lines of 60
// characters, and Open and Save of a 20 MB file.
#include "EditorMemo.h"
#include "UiTestUtil.h"
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

QString Document(int lines, int width)
{
    QString text;
    text.reserve(static_cast<qsizetype>(lines) * (width + 1));
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            text += u'\n';
        for (int c = 0; c < width; ++c)
            text += QChar(u'a' + (i * 7 + c * 13) % 26);
    }
    return text;
}

// Milliseconds for f, including the repaints it queued.
double Time(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    QCoreApplication::processEvents();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void RunBench(int lines)
{
    const QString text = Document(lines, 60);
    double plain = 0;
    {
        QPlainTextEdit edit;
        edit.resize(700, 500);
        edit.show();
        plain = Time([&] { edit.setPlainText(text); });
    }
    ScriptedDialogs dialogs;
    sigilo::ui::TForm1 form(&dialogs);
    form.show();
    Memo(form)->setPlainText(text);
    QCoreApplication::processEvents();
    const double encrypt = Time([&] { Action(form, "Encriptar1")->trigger(); });
    const double decrypt = Time([&] { Action(form, "Desencriptar1")->trigger(); });
    const bool same = Memo(form)->toPlainText() == text;
    std::printf("%7d lines: setPlainText %7.0f ms  encrypt run %7.0f ms (%.2f x)  decrypt run %7.0f ms (%.2f x)%s\n",
                lines, plain, encrypt, encrypt / plain, decrypt, decrypt / plain, same ? "" : "  TEXT DIFFERS");
}

void FileBench()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grande.txt"));
    const QString out = dir.filePath(QStringLiteral("copia.txt"));
    QString text = Document(20 * 1024 * 1024 / 61, 60);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toLatin1().replace('\n', "\r\n")) < 0)
            std::printf("could not write %s\n", qPrintable(path));
    }
    const double size = static_cast<double>(QFile(path).size()) / 1e6;

    // The plain ways: read the bytes and set the text; take the text and write the bytes.
    double plainOpen = 0;
    double plainSave = 0;
    {
        QPlainTextEdit edit;
        edit.show();
        plainOpen = Time([&] {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                edit.setPlainText(QString::fromLatin1(f.readAll()));
        });
        plainSave = Time([&] {
            QFile f(out);
            if (f.open(QIODevice::WriteOnly))
                f.write(edit.toPlainText().toLatin1());
        });
    }
    ScriptedDialogs dialogs;
    sigilo::ui::TForm1 form(&dialogs);
    form.show();
    QCoreApplication::processEvents();
    dialogs.files = {path, out};
    const double open = Time([&] { Action(form, "Salir1")->trigger(); });
    const double save = Time([&] { Action(form, "Guardar1")->trigger(); });
    const bool same = QFile(out).size() == QFile(path).size();
    std::printf("%.0f MB file: open %6.0f ms vs read + setPlainText %6.0f ms (%.2f x); "
                "save %6.0f ms vs toPlainText + write %6.0f ms (%.2f x)%s\n",
                size, open, plainOpen, open / plainOpen, save, plainSave, save / plainSave,
                same ? "" : "  SIZES DIFFER");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RunBench(100000);
    if (argc > 1 && std::strcmp(argv[1], "--large") == 0)
        RunBench(1000000);
    FileBench();
    return 0;
}
