// The password command, the help windows and the About box.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "SigiloBuild.h"
#include "cipher/LineCipher.h"
#include "document/Password.h"
#include "ui/Unit3.h"
#include "ui/dialogs/PasswordPrompt.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>

using sigilo::ui::MsgAnswer;
using sigilo::ui::MsgIcon;
using sigilo::ui::TForm3;

namespace {

// Gives the cipher parameters a password should produce: a fresh LineCipher receives the key from
// PasswordKey. A password PasswordKey rejects gives default-constructed parameters, which would
// not match the window's.
sigilo::CipherParams Derived(const std::string& utf8Password)
{
    sigilo::PasswordKey key;
    if (key.SetFromUtf8(utf8Password) != sigilo::PasswordStatus::Ok)
        return {};
    sigilo::LineCipher c;
    key.ApplyTo(c);
    return c.Params();
}

// Help windows are made as children of the main form, so searching its children finds all of them.
QList<TForm3*> HelpWindows(const Harness& h) { return h.form->findChildren<TForm3*>(); }

// Presses F1 and gives the new help window, active with its text focused.
TForm3* OpenHelp(const Harness& h)
{
    // The windows that exist before F1 are recorded, so the new one is the window not in this
    // list.
    const auto before = HelpWindows(h);
    h.keys(QKeySequence(Qt::Key_F1));
    for (TForm3* help : HelpWindows(h)) {
        if (before.contains(help))
            continue;
        help->activateWindow();
        // Gives nullptr if the window never becomes active, or if F1 made no new window; the
        // callers fail on that.
        if (!QTest::qWaitForWindowActive(help))
            return nullptr;
        // The help text gets focus, so later keys go to that window and not to the main one.
        help->Memo1->setFocus();
        return help;
    }
    return nullptr;
}

} // namespace

class TestPasswordHelp : public QObject {
    Q_OBJECT
private slots:
    void setUseAndRemove();
    void blankOrCancelledPrompt_data();
    void blankOrCancelledPrompt();
    void promptMasksAndRefusesForeignCharacters();
    void f1OpensOneMoreHelpWindowEachTime();
    void helpTextCanBeCopiedNotEdited();
    void mainShortcutsWorkFromAHelpWindow();
    void helpWindowsGoWithTheMainWindow();
    void aboutBox();
};

void TestPasswordHelp::setUseAndRemove()
{
    Harness h;
    const QStringList plain{QStringLiteral("Nos vemos a las ocho"), QStringLiteral("en la plaza, año 2026")};
    h.typeLines(plain);
    // The next password-dialog answer is queued before Button6 asks for it.
    h.dialogs.passwords = {QStringLiteral("Cigüeña1")};
    h.click(Button(*h.form, "Button6"));
    QCOMPARE(h.dialogs.calls.first().caption, QStringLiteral("Contraseña"));
    QCOMPARE(h.dialogs.calls.first().text,
             QStringLiteral("Introduzca su contraseña. SIGILO diferencia mayúsculas y minúsculas"));
    // The same password as UTF-8 bytes. The literal is split because a hex escape would otherwise
    // take the following "e" as one more digit.
    QCOMPARE(h.form->Cipher().Params(), Derived("Cig\xc3\xbc"
                                                "e\xc3\xb1"
                                                "a1"));
    // The button now offers to remove the password, while the menu action keeps its caption.
    QCOMPARE(Button(*h.form, "Button6")->text(), QStringLiteral("Quitar Contraseña"));
    QCOMPARE(Action(*h.form, "Contrasea1")->text(), QStringLiteral("Contraseña"));
    QCOMPARE(h.panel(1), QStringLiteral("Con contraseña"));
    // The memo is focused so that Ctrl+E reaches the editor.
    h.memo()->setFocus();
    h.ctrl(Qt::Key_E);
    const QString enciphered = h.text();
    QVERIFY(enciphered != plain.join(u'\n'));
    // The count is kept so that the panel can be checked as unchanged once the password is
    // removed.
    const QString lineCount = h.panel(2);

    // Removing asks nothing and goes back to the default set.
    h.ctrl(Qt::Key_K);
    QCOMPARE(h.dialogs.Kinds(), QStringList{"password"});
    QCOMPARE(h.form->Cipher().Params(), sigilo::DefaultParams());
    QCOMPARE(Button(*h.form, "Button6")->text(), QStringLiteral("Contraseña"));
    QCOMPARE(h.panel(1), QStringLiteral("Sin Contraseña"));
    QCOMPARE(h.panel(2), lineCount);
    // The default parameters do not decipher text enciphered with the password.
    h.ctrl(Qt::Key_D);
    QVERIFY(h.text() != plain.join(u'\n'));
    h.ctrl(Qt::Key_E); // back to the enciphered text

    // A password differing only in its last character deciphers it.
    h.dialogs.passwords = {QStringLiteral("Cigüeña9")};
    // With no password set, Ctrl+K prompts and uses the queued answer; setting a password leaves
    // the editor text as it was.
    h.ctrl(Qt::Key_K);
    QCOMPARE(h.text(), enciphered);
    h.ctrl(Qt::Key_D);
    QCOMPARE(h.text(), plain.join(u'\n'));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestPasswordHelp::blankOrCancelledPrompt_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("blank") << false;
    QTest::newRow("cancelled") << true; // the prompt gives the empty string
}

void TestPasswordHelp::blankOrCancelledPrompt()
{
    QFETCH(bool, cancelled);
    Harness h;
    if (!cancelled)
        h.dialogs.passwords = {QString()};
    h.click(Button(*h.form, "Button6"));
    // The unexpected call is the password prompt left unanswered in the cancelled row.
    QCOMPARE(h.dialogs.unexpected, cancelled ? 1 : 0);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"password", "box"}));
    const auto& box = h.dialogs.calls.last();
    QCOMPARE(box.caption, QStringLiteral("Aviso de contraseña"));
    QCOMPARE(box.text, QStringLiteral("Introdujo una contraseña en blanco. Esto no tendrá efecto sobre el "
                                      "encriptado por defecto"));
    QCOMPARE(box.icon, MsgIcon::Information);
    // A blank password leaves the default cipher in place and the button unchanged.
    QCOMPARE(h.form->Cipher().Params(), sigilo::DefaultParams());
    QCOMPARE(Button(*h.form, "Button6")->text(), QStringLiteral("Contraseña"));
    QCOMPARE(h.panel(1), QStringLiteral("Sin Contraseña"));
}

void TestPasswordHelp::promptMasksAndRefusesForeignCharacters()
{
    sigilo::ui::PasswordPrompt prompt(QStringLiteral("Contraseña"), QStringLiteral("Introduzca su contraseña"));
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    QLineEdit* field = prompt.Field();
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(field->maxLength(), 255);
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Contraseña"));
    const auto buttons = prompt.findChildren<QPushButton*>();
    QStringList captions;
    for (const QPushButton* b : buttons)
        captions.append(b->text() + (b->isDefault() ? QStringLiteral(" (default)") : QString()));
    captions.sort();
    QCOMPARE(captions, (QStringList{"Cancel", "OK (default)"}));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("abc"));
    // Key events carrying text only: the field keeps the ñ but refuses the CJK character.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("\u4e2d"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("\u00f1"), Qt::NoModifier);
    QCOMPARE(field->text(), QStringLiteral("abc\u00f1"));
    // 300 more characters, but the field stops at its 255 limit.
    QTest::keyClicks(field, QString(300, u'x'));
    QCOMPARE(field->text().size(), 255);
    // TakeText returns the text and empties the field.
    QCOMPARE(prompt.TakeText().left(4), QStringLiteral("abc\u00f1"));
    QCOMPARE(field->text(), QString()); // cleared once read
    // No undo step is left, so the cleared password cannot be brought back into the field.
    QVERIFY(!field->isUndoAvailable());
}

void TestPasswordHelp::f1OpensOneMoreHelpWindowEachTime()
{
    Harness h;
    // Each F1 makes one more window, whether or not one is already open.
    for (int i = 0; i < 3; ++i)
        h.keys(QKeySequence(Qt::Key_F1));
    const QList<TForm3*> windows = HelpWindows(h);
    QCOMPARE(windows.size(), 3);
    for (TForm3* w : windows) {
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Sigilo Ayuda"));
        QVERIFY(w->Memo1->isReadOnly());
        QCOMPARE(w->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(w->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // The help text is read back from the editor and split on "\n", so the check compares
        // lines as shown.
        const QStringList lines = sigilo::ui::ReadEditorContent(*w->Memo1).text.split(u'\n');
        QCOMPARE(lines.size(), 40);
        QCOMPARE(lines, TForm3::HelpLines());
    }
    const QStringList& lines = TForm3::HelpLines();
    QCOMPARE(lines[0], QStringLiteral("Sigilo es un programa de encriptación que permite codificar "));
    QCOMPARE(lines[10], QStringLiteral(" "));
    QCOMPARE(lines[15], QString());
    QCOMPARE(lines[16], QStringLiteral("AÑADIDO a la versión 1.5: Sigilo permite ahora la inserción de "));
    QCOMPARE(lines[25], QStringLiteral("recuperar el texto codificado."));
    // After the designed text, what the two encodings are for.
    QCOMPARE(lines[26], QString());
    QCOMPARE(lines[27], QStringLiteral("ARCHIVOS DE TEXTO: Sigilo lee y guarda texto Windows-1252, "));
    QVERIFY(lines.join(QString()).contains(QStringLiteral("Sigilo nunca la adivina, porque un texto encriptado")));
    // Closing one only hides it; the others stay.
    windows[0]->close();
    QVERIFY(!windows[0]->isVisible());
    QVERIFY(windows[1]->isVisible() && windows[2]->isVisible());
    QCOMPARE(HelpWindows(h).size(), 3);
}

void TestPasswordHelp::helpTextCanBeCopiedNotEdited()
{
    Harness h;
    TForm3* help = OpenHelp(h);
    QVERIFY(help);
    // The memo is read-only, so typing and Delete must leave the help lines as they were.
    QTest::keyClicks(help->Memo1, QStringLiteral("borrar"));
    QTest::keyClick(help->Memo1, Qt::Key_Delete);
    QCOMPARE(sigilo::ui::ReadEditorContent(*help->Memo1).text.split(u'\n'), TForm3::HelpLines());
    // Ctrl+Home and then Ctrl+Shift+End select the whole text, since Ctrl+A belongs to the main
    // window's Open.
    QTest::keyClick(help->Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(help->Memo1, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keySequence(help->Memo1, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), TForm3::HelpLines().join(u'\n'));
}

void TestPasswordHelp::mainShortcutsWorkFromAHelpWindow()
{
    Harness h;
    TForm3* help = OpenHelp(h);
    QVERIFY(help);
    // The open dialog is cancelled, so Ctrl+A shows only that the shortcut reached the main
    // window.
    h.dialogs.files = {std::nullopt};
    h.dialogs.passwords = {QStringLiteral("clave")};
    QTest::keySequence(help->Memo1, QKeySequence(Qt::CTRL | Qt::Key_A)); // Open, not select all
    QTest::keySequence(help->Memo1, QKeySequence(Qt::CTRL | Qt::Key_K));
    QTest::keySequence(help->Memo1, QKeySequence(Qt::Key_F1));
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "password"}));
    QCOMPARE(h.panel(1), QStringLiteral("Con contraseña"));
    // The second window is the one F1 opened from inside the first help window.
    QCOMPARE(HelpWindows(h).size(), 2);
    // Ctrl+A went to Open, so the help text was not selected.
    QVERIFY(!help->Memo1->textCursor().hasSelection());
}

void TestPasswordHelp::helpWindowsGoWithTheMainWindow()
{
    Harness h;
    h.keys(QKeySequence(Qt::Key_F1));
    h.keys(QKeySequence(Qt::Key_F1));
    QPointer<TForm3> first = HelpWindows(h).value(0);
    QPointer<TForm3> second = HelpWindows(h).value(1);
    QVERIFY(first && second);
    // Destroying the main form destroys its help-window children, and the QPointers then read as
    // null.
    h.form.reset();
    QVERIFY(!first && !second);
}

void TestPasswordHelp::aboutBox()
{
    Harness h;
    Action(*h.form, "Acercade1")->trigger();
    // The text is built by joining the build macros as string literals.
    QCOMPARE(h.dialogs.Kinds(), QStringList{"message"});
    QCOMPARE(h.dialogs.calls.first().text,
             QStringLiteral("Sigilo versión " SIGILO_VERSION " por " SIGILO_AUTHOR "\nMás en " SIGILO_WEB));
}

SIGILO_UI_TEST(TestPasswordHelp, "tst_password_help");
#include "tst_password_help.moc"
