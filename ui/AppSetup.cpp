#include "ui/AppSetup.h"

#include "SigiloBuild.h"

#include "ui/Pictures.h"
#include "ui/Translations.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>

namespace sigilo::ui {

void SetUpApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Sigilo"));
    QApplication::setDesktopFileName(QStringLiteral(SIGILO_APP_ID));
    // The icon's pictures are decoded, and handed to the window system, once
    // the event loop runs: the first window maps without waiting for them.
    QTimer::singleShot(0, &app, [] { QApplication::setWindowIcon(ProgramIcon()); });
    InstallSpanishTranslations(app);
    // The program keeps no settings, and Qt's file dialog would write the
    // folders visited to ~/.config/QtProject.conf. Its settings go to a path
    // that can never be a folder, so they are neither read nor written.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

} // namespace sigilo::ui
