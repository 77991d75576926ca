#include "Pictures.h"
#include "SecureBytes.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // It holds passphrases and plain text: no core dumps, no ptrace attach.
    sigilo::protect::LockDownProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sigilo"));
    QApplication::setDesktopFileName(QStringLiteral(SIGILO_APP_ID));
    QApplication::setWindowIcon(sigilo::ui::ProgramIcon());
    sigilo::ui::TForm1 form1;
    form1.show();
    return QApplication::exec();
}
