// The window's costs against QPlainTextEdit::setPlainText of the same text in
// an editor set up like ours (no wrap, scroll bars always on, same font):
// the two runs and Save over short and long lines (medians); Open of a 10 MB
// line against 10 MB of 60-byte lines; a key press and cursor moves in that
// line; the memory it takes, and after the window's width changed; and Buscar
// siguiente over the whole document. --large adds 1,000,000 lines and the
// 10 MB line in the first table, whose setPlainText alone takes minutes.
#include "bench/Median.h"
#include "bench/WindowBench.h"
#include "tests/support/UiTestUtil.h"
#include "ui/Unit1.h"
#include "ui/dialogs/FindBox.h"
#include "ui/editor/EditorMemo.h"
#include "ui/editor/EditorText.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using sigilo::bench::Document;
using sigilo::bench::Median;
using sigilo::bench::Milliseconds;

// Resident memory in MB.
double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096 / 1e6;
}

double BareSetPlainText(const QFont& font, const QString& text)
{
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.setFont(font);
    edit.resize(700, 500);
    edit.show();
    QCoreApplication::processEvents();
    return Milliseconds([&] { edit.setPlainText(text); });
}

// The medians of rounds runs of each.
void RunBench(const char* what, const QString& text, int rounds)
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    sigilo::ui::TForm1 form(&dialogs);
    form.resize(700, 500);
    form.show();
    std::vector<double> plains;
    std::vector<double> encrypts;
    std::vector<double> decrypts;
    std::vector<double> saves;
    bool same = true;
    for (int i = 0; i < rounds; ++i) {
        plains.push_back(BareSetPlainText(Memo(form)->font(), text));
        sigilo::ui::SetEditorText(*Memo(form), text);
        QCoreApplication::processEvents();
        encrypts.push_back(Milliseconds([&] { Action(form, "Encriptar1")->trigger(); }));
        decrypts.push_back(Milliseconds([&] { Action(form, "Desencriptar1")->trigger(); }));
        dialogs.files = {dir.filePath(QStringLiteral("guardado.txt"))};
        saves.push_back(Milliseconds([&] { Action(form, "Guardar1")->trigger(); }));
        same = same && sigilo::ui::ReadEditorContent(*Memo(form)).text == text;
    }
    const double plain = Median(plains);
    const double encrypt = Median(encrypts);
    const double decrypt = Median(decrypts);
    const double save = Median(saves);
    std::printf("%-16s setPlainText %8.0f ms | encrypt %7.0f ms %5.2f x | decrypt %7.0f ms %5.2f x | "
                "save %7.0f ms %5.2f x%s\n",
                what, plain, encrypt, encrypt / plain, decrypt, decrypt / plain, save, save / plain,
                same ? "" : "  TEXT DIFFERS");
    std::fflush(stdout);
}

// In a process of its own, so the memory is this document's alone: opens the
// file through Abrir, then times keys in it.
int OpenBench(const QString& path)
{
    ScriptedDialogs dialogs;
    sigilo::ui::TForm1 form(&dialogs);
    form.resize(700, 500);
    form.show();
    QCoreApplication::processEvents();
    const double before = ResidentMb();
    dialogs.files = {path};
    const double open = Milliseconds([&] { Action(form, "Salir1")->trigger(); });
    QWidget* memo = Memo(form);
    memo->setFocus();
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return Milliseconds([&] { QTest::keyClick(memo, k, m); });
    };
    double slowestKey = 0;
    double slowestMove = 0;
    for (int i = 0; i < 3; ++i) {
        slowestKey = std::max({slowestKey, key(Qt::Key_X), key(Qt::Key_Backspace)});
        slowestMove = std::max({slowestMove, key(Qt::Key_End), key(Qt::Key_Right), key(Qt::Key_Left), key(Qt::Key_Home),
                                key(Qt::Key_PageDown), key(Qt::Key_End, Qt::ControlModifier),
                                key(Qt::Key_Home, Qt::ControlModifier)});
    }
    const double size = static_cast<double>(QFile(path).size()) / 1e6;
    const double used = ResidentMb() - before;
    // A new width makes Qt lay every block out again.
    form.resize(900, 500);
    QCoreApplication::processEvents();
    form.resize(700, 500);
    QCoreApplication::processEvents();
    const double resized = ResidentMb() - before;
    // Buscar siguiente over the whole document: a text that is not there,
    // and one that is found only after wrapping around.
    auto* box = form.findChild<sigilo::ui::FindBox*>(QStringLiteral("FindBox"));
    const auto search = [&](const QString& what) {
        box->SetText(what);
        QTextCursor end(Memo(form)->document());
        end.movePosition(QTextCursor::End);
        Memo(form)->setTextCursor(end);
        return Milliseconds([&] { Action(form, "BuscarSiguiente1")->trigger(); });
    };
    const double absent = search(QStringLiteral("no está"));
    const QString first = sigilo::ui::SelectedLines([&] {
        QTextCursor c(Memo(form)->document());
        c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 8);
        return c;
    }());
    const double wrapped = search(first);
    std::printf("%-30s open %7.0f ms | slowest key %5.0f ms, move %5.0f ms | memory %6.0f MB (%.1f x the file), "
                "resized %.1f x | search %4.0f ms, wrapped %4.0f ms\n",
                qPrintable(QFileInfo(path).fileName()), open, slowestKey, slowestMove, used, used / size,
                resized / size, absent, wrapped);
    return 0;
}

void WriteFile(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toLatin1().replace('\n', "\r\n")) < 0)
        std::printf("could not write %s\n", qPrintable(path));
}

void FileBench(const QString& self)
{
    QTemporaryDir dir;
    const qsizetype size = qsizetype{10} * 1000 * 1000;
    const QString lines = dir.filePath(QStringLiteral("10MB-60-byte-lines.txt"));
    const QString line = dir.filePath(QStringLiteral("10MB-one-line.txt"));
    const QString zeros = dir.filePath(QStringLiteral("10MB-one-line-of-0.txt"));
    const QString mixed = dir.filePath(QStringLiteral("10MB-lines-and-a-1MB-one.txt"));
    WriteFile(lines, Document(size / 62, 60));
    WriteFile(line, Document(1, size));
    WriteFile(zeros, QString(size, QChar(0)));
    WriteFile(mixed, Document(1, size / 10) + u'\n' + Document(size / 62, 60));
    for (const QString& path : {lines, line, zeros, mixed})
        QProcess::execute(self, {QStringLiteral("--open"), path});
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--open") == 0)
        return OpenBench(QString::fromLocal8Bit(argv[2]));
    const bool large = argc > 1 && std::strcmp(argv[1], "--large") == 0;
    RunBench("1,000 lines", Document(1000, 60), 9);
    RunBench("100,000 lines", Document(100000, 60), 5);
    if (large)
        RunBench("1,000,000 lines", Document(1000000, 60), 1);
    RunBench("one 1 MB line", Document(1, qsizetype{1000} * 1000), 3);
    if (large)
        RunBench("one 10 MB line", Document(1, qsizetype{10} * 1000 * 1000), 1);
    FileBench(QCoreApplication::applicationFilePath());
    return 0;
}
