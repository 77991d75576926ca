#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

namespace sigilo::app {

// What the program is started with: sigilo [--bloqueo MINUTOS] [FILE].
struct CommandLine {
    // 0: a protected document never locks for want of input.
    std::chrono::minutes lockAfter{10};
    QString file;  // empty: none
    QString error; // not empty: the line is refused, for this reason
};

inline constexpr int kMostLockMinutes = 1440;

// args as QCoreApplication::arguments() gives them, the program first.
[[nodiscard]] CommandLine ReadCommandLine(const QStringList& args);

} // namespace sigilo::app
