#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

// age reads a passphrase only from a terminal: expect runs it on one and
// types the passphrase at its prompt.

// Whether both programs are there to be run.
inline bool HaveAgeAndExpect()
{
    return !QStandardPaths::findExecutable(QStringLiteral("age")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("expect")).isEmpty();
}

// age -d with args (its options and the file), passphrase typed at its
// prompt; the script is written into folder. Its exit code, or nothing when
// the script could not be written or age did not finish.
inline std::optional<int> AgeDecryptTyping(const QString& folder, const QString& passphrase, const QStringList& args)
{
    const QString script = QDir(folder).filePath(QStringLiteral("age.exp"));
    QFile f(script);
    const QByteArray text = "set timeout 120\n"
                            "spawn -noecho age -d {*}[lrange $argv 1 end]\n"
                            "expect -re {(?i)passphrase}\n"
                            "send -- \"[lindex $argv 0]\\r\"\n"
                            "expect eof\n"
                            "catch wait result\n"
                            "exit [lindex $result 3]\n";
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return std::nullopt;
    f.close();
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("expect")), QStringList{script, passphrase} + args);
    if (!p.waitForFinished(120000))
        return std::nullopt;
    return p.exitCode();
}
