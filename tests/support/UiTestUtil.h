#pragma once

#include "cipher/LineCipher.h"
#include "tests/support/ScriptedDialogs.h"
#include "ui/Unit1.h"
#include "ui/editor/EditorMemo.h"
#include "ui/editor/EditorText.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <memory>
#include <string>

// The window's parts, found by their designed names.
template <typename T>
T* Part(const QObject& window, const char* name)
{
    T* part = window.findChild<T*>(QLatin1String(name));
    if (!part)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return part;
}
inline QPushButton* Button(const QObject& window, const char* name) { return Part<QPushButton>(window, name); }
inline sigilo::ui::EditorMemo* Memo(const QObject& window) { return Part<sigilo::ui::EditorMemo>(window, "Memo1"); }
inline QLabel* Panel(const QObject& window, int i)
{
    return Part<QLabel>(window, QStringLiteral("StatusPanel%1").arg(i).toLatin1().constData());
}
inline QAction* Action(const QObject& window, const char* name) { return Part<QAction>(window, name); }
inline QMenu* Menu(const QObject& window, const char* name) { return Part<QMenu>(window, name); }

// Keys derived at the format's least work factor: a window test that saves
// a protected document does not pay seconds of scrypt for it.
inline sigilo::ui::KeyWork FastKeys() { return {sigilo::protect::kMinWorkFactor, {}}; }

// A shown, active main window answering its dialogs from a script.
struct Harness {
    ScriptedDialogs dialogs;
    std::unique_ptr<sigilo::ui::TForm1> form;

    explicit Harness(sigilo::ui::KeyWork work = FastKeys())
        : form(std::make_unique<sigilo::ui::TForm1>(&dialogs, nullptr, std::move(work)))
    {
        form->show();
        form->activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(form.get());
        Memo(*form)->setFocus();
    }
    ~Harness()
    {
        if (form) {
            // Close without being asked, whatever the test left.
            form->hide();
        }
    }

    sigilo::ui::EditorMemo* memo() const { return Memo(*form); }
    QString text() const { return sigilo::ui::ReadEditorContent(*Memo(*form)).text; }
    // Types s key by key; characters beyond ASCII arrive as a key's text.
    void type(const QString& s) const
    {
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            if (c.unicode() < 0x80) {
                QTest::keyClick(Memo(*form), static_cast<char>(c.unicode()));
                continue;
            }
            const qsizetype n = c.isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, Memo(*form), Qt::Key_unknown, s.mid(i, n), Qt::NoModifier);
            i += n - 1;
        }
    }
    void enter() const { QTest::keyClick(Memo(*form), Qt::Key_Return); }
    void typeLines(const QStringList& lines) const
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                enter();
            type(lines[i]);
        }
    }
    // Keys go where a user's would: the focused widget, else the window.
    void keys(const QKeySequence& seq) const
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keySequence(target ? target : form.get(), seq);
        idle();
    }
    // What the event loop does between two actions of a user.
    static void idle() { QCoreApplication::processEvents(); }
    void ctrl(Qt::Key k) const { keys(QKeySequence(Qt::CTRL | k)); }
    void click(QPushButton* b) const
    {
        QTest::mouseClick(b, Qt::LeftButton);
        idle();
    }
    QString panel(int i) const { return Panel(*form, i)->text(); }
    // Guardar (Ctrl+G) to path, protected with passphrase typed twice.
    void saveWithPassphrase(const QString& path, const QString& passphrase)
    {
        dialogs.files = {path};
        dialogs.choices = {0}; // with a passphrase
        dialogs.passphrases = {passphrase, passphrase};
        ctrl(Qt::Key_G);
    }
};

// A typeable 15-character line whose enciphered form at index (default
// parameters) holds byte.
inline QString LineEncipheringTo(char byte, std::uint64_t index)
{
    const sigilo::LineCipher cipher;
    for (char first = ' '; first < '~'; ++first) {
        const std::string line = std::string(1, first) + "abcdefghijklmn";
        if (cipher.EncryptLine(line, index).find(byte) != std::string::npos)
            return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    }
    return {};
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool WriteBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
