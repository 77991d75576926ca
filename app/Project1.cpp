#include "app/CommandLine.h"
#include "protect/ProcessHardening.h"
#include "ui/AppSetup.h"
#include "ui/FreedMemory.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    // What Qt frees of typed passphrases and protected text is overwritten.
    sigilo::ui::OverwriteFreedMemory();
    // It holds passphrases and plain text: no core dumps, no ptrace attach.
    sigilo::protect::HardenProcess();
    // Without a display Qt would only advise reinstalling it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("sigilo: no hay una sesión gráfica (DISPLAY o WAYLAND_DISPLAY): la ventana necesita una; "
                   "para usarlo sin ella, sigilo-cli\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    const sigilo::app::CommandLine line = sigilo::app::ReadCommandLine(QApplication::arguments());
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "sigilo: %s\nuso: sigilo [--bloqueo MINUTOS] [ARCHIVO]\n", qUtf8Printable(line.error));
        return 2;
    }
    sigilo::ui::SetUpApplication(app);
    sigilo::ui::TForm1 form1;
    form1.WatchIdle(line.lockAfter);
    form1.show();
    // sigilo FILE opens FILE, as Open would, once the window is up.
    if (!line.file.isEmpty())
        QTimer::singleShot(0, &form1, [&form1, path = line.file] { form1.OpenDocument(path); });
    return QApplication::exec();
}
