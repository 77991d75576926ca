/*
 * Sets Spain's Spanish as the default locale and installs Qt's qtbase_es translator, owned by app,
 * from Qt's translations directory, returning whether it loaded.
 */
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace sigilo::ui {

bool InstallSpanishTranslations(QCoreApplication& app)
{
    // The locale is set even if loading fails below, so locale-dependent formatting is Spanish
    // regardless.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    auto* qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that failed to load is deleted rather than left as an empty child of app.
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

} // namespace sigilo::ui
