/*
 * Turns the program's arguments into a CommandLine, skipping the program at index 0: --bloqueo
 * takes the next argument as its minutes, any other argument is the one file, and the first fault
 * stops reading and returns with error set.
 */
#include "app/CommandLine.h"

namespace sigilo::app {

CommandLine ReadCommandLine(const QStringList& args)
{
    CommandLine line;
    const QString option = QStringLiteral("--bloqueo");
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == option) {
            bool number = false;
            const int minutes = i + 1 < args.size() ? args[i + 1].toInt(&number) : 0;
            // A missing value leaves number false and is refused, as are "+5" (toInt would take
            // it) and 1441.
            if (!number || minutes < 0 || minutes > kMostLockMinutes || args[i + 1].startsWith(u'+')) {
                line.error = QStringLiteral("--bloqueo pide los minutos sin actividad tras los que se bloquea un "
                                            "documento protegido: un número de 0 (nunca) a %1")
                                 .arg(kMostLockMinutes);
                return line;
            }
            line.lockAfter = std::chrono::minutes(minutes);
            ++i;
        } else if (line.file.isEmpty()) {
            line.file = arg;
        } else {
            line.error = QStringLiteral("se abre un solo archivo a la vez");
            return line;
        }
    }
    return line;
}

} // namespace sigilo::app
