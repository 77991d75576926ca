// bench_startup's reference: a minimal Qt 6 program that shows one
// QPlainTextEdit.
#include <QApplication>
#include <QPlainTextEdit>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPlainTextEdit edit;
    edit.show();
    return QApplication::exec();
}
