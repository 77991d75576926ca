// The keys' boxes as they are, answered by keys and the mouse: the choice
// of protection, the recipients box and the box a recipient is copied from.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "protect/X25519Stanza.h"
#include "ui/dialogs/QtDialogs.h"
#include "ui/dialogs/RecipientBox.h"
#include "ui/dialogs/RecipientsBox.h"
#include "ui/document/RecipientList.h"

#include <QClipboard>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>

using sigilo::ui::RecipientsAction;

namespace {

// Each call generates a fresh X25519 identity and keeps only its recipient text, so every test
// gets recipients unused by any other; the text is read as Latin-1 with its size cast to
// qsizetype.
QString NewRecipient()
{
    const std::string text = sigilo::protect::X25519Identity::Generate().Recipient().Text();
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs act on the modal box of type Box once it is up and active; tells
// whether it ran. A box act left open is closed, so that the test fails
// rather than waits.
template <typename Box>
void WhenUp(bool& ran, const std::function<void(Box*)>& act)
{
    // The zero-delay timer fires only once an event loop runs, which here is the modal box's own
    // loop. WhenUp must therefore be called before the dialog call that opens the box. The lambda
    // holds ran by reference, which stays valid because that dialog call blocks in the caller's
    // frame until the box closes.
    QTimer::singleShot(0, [&ran, act] {
        // If no modal widget is active, or it is not a Box, the lambda returns without setting
        // ran, and the caller's QVERIFY(ran) fails.
        auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
        if (!box || !QTest::qWaitForWindowActive(box))
            return;
        act(box);
        Harness::idle();
        // ran means that act both ran and closed the box; a box still visible here counts as a
        // failure.
        ran = !box->isVisible();
        if (!ran)
            box->reject();
    });
}

// Builds a request from a title, the text the box starts with (empty by default), and
// RecipientList::ProblemsOf as the checker of the lines.
sigilo::ui::RecipientsRequest Request(const QString& text = {})
{
    return {QStringLiteral("Escriba los destinatarios"), text, &sigilo::ui::RecipientList::ProblemsOf};
}

} // namespace

class TestKeysBoxes : public QObject {
    Q_OBJECT
private slots:
    void theChoiceTakesReturnAndEscape_data();
    void theChoiceTakesReturnAndEscape();
    void recipientsAreTypedLineByLineAndProtectedWithCtrlReturn();
    void aWrongRecipientHoldsTheBoxAndEscapeCancels();
    void pastedLinesAreCheckedEachOnItsOwn();
    void theRecipientIsCopiedAndTheBoxCloses_data();
    void theRecipientIsCopiedAndTheBoxCloses();
};

void TestKeysBoxes::theChoiceTakesReturnAndEscape_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    // Return picks the first option, index 0, and Escape gives -1, meaning cancelled.
    QTest::newRow("Return: the first") << int(Qt::Key_Return) << 0;
    QTest::newRow("Escape: cancelled") << int(Qt::Key_Escape) << -1;
}

void TestKeysBoxes::theChoiceTakesReturnAndEscape()
{
    QFETCH(int, key);
    QFETCH(int, answer);
    bool ran = false;
    QStringList labels;
    // The labels are gathered before the key press, since the press closes the box.
    WhenUp<QMessageBox>(ran, [&labels, key](QMessageBox* box) {
        for (const QAbstractButton* b : box->buttons())
            labels.append(b->text());
        QTest::keyClick(box, static_cast<Qt::Key>(key));
    });
    sigilo::ui::QtDialogs dialogs;
    const int chosen = dialogs.Choose(nullptr, QStringLiteral("Documento protegido"), QStringLiteral("¿Cómo?"),
                                      {QStringLiteral("Con una frase de paso"), QStringLiteral("Para destinatarios")});
    QVERIFY(ran);
    QCOMPARE(chosen, answer);
    // Sorting makes the check independent of the order buttons() returns. The three labels are the
    // two options given to Choose plus the Cancelar button.
    labels.sort();
    QCOMPARE(labels, (QStringList{"Cancelar", "Con una frase de paso", "Para destinatarios"}));
}

void TestKeysBoxes::recipientsAreTypedLineByLineAndProtectedWithCtrlReturn()
{
    const QString first = NewRecipient();
    const QString second = NewRecipient();
    bool ran = false;
    bool waitedForOne = false;
    bool stayedOpen = false;
    WhenUp<sigilo::ui::RecipientsBox>(ran, [&](sigilo::ui::RecipientsBox* box) {
        // Empty: nothing to protect for yet.
        waitedForOne = !box->ProtectButton()->isEnabled() &&
                       box->Problems()->text() == QStringLiteral("Escriba o pegue al menos un destinatario (age1…)");
        // A plain Return only starts a new line: the box stays open, and with one valid recipient
        // Protect is enabled and no problem is shown.
        QTest::keyClicks(box->Lines(), first);
        QTest::keyClick(box->Lines(), Qt::Key_Return);
        stayedOpen = box->isVisible() && box->ProtectButton()->isEnabled() && box->Problems()->text().isEmpty();
        QTest::keyClicks(box->Lines(), second);
        // Ctrl+Return accepts the box with the Protect action, without adding a newline after the
        // second recipient.
        QTest::keyClick(box->Lines(), Qt::Key_Return, Qt::ControlModifier);
    });
    sigilo::ui::QtDialogs dialogs;
    const sigilo::ui::RecipientsAnswer answer = dialogs.EditRecipients(nullptr, Request());
    QVERIFY(ran);
    QVERIFY(waitedForOne);
    QVERIFY(stayedOpen);
    QCOMPARE(answer.action, RecipientsAction::Protect);
    // The answer is exactly the two lines joined by one newline, with no trailing newline.
    QCOMPARE(answer.text, first + u'\n' + second);
}

void TestKeysBoxes::aWrongRecipientHoldsTheBoxAndEscapeCancels()
{
    const QString good = NewRecipient();
    bool ran = false;
    QString problems;
    bool held = false;
    WhenUp<sigilo::ui::RecipientsBox>(ran, [&](sigilo::ui::RecipientsBox* box) {
        QTest::keyClicks(box->Lines(), QStringLiteral("ssh-rsa AAAAB3Nza"));
        problems = box->Problems()->text();
        QTest::keyClick(box->Lines(), Qt::Key_Return, Qt::ControlModifier); // not taken
        held = box->isVisible() && !box->ProtectButton()->isEnabled();
        QTest::keyClick(box->Lines(), Qt::Key_Escape);
    });
    sigilo::ui::QtDialogs dialogs;
    const sigilo::ui::RecipientsAnswer answer = dialogs.EditRecipients(nullptr, Request(good + u'\n'));
    QVERIFY(ran);
    // The message quotes the first 16 characters of the line followed by an ellipsis: "ssh-rsa
    // AAAAB3Nza" has 17 characters and shows as "ssh-rsa AAAAB3Nz…".
    QCOMPARE(problems,
             QStringLiteral("Línea 2 («ssh-rsa AAAAB3Nz…»): es una clave SSH (ssh-rsa), que Sigilo aún no admite"));
    QVERIFY(held);
    QCOMPARE(answer.action, RecipientsAction::Cancel);
}

void TestKeysBoxes::pastedLinesAreCheckedEachOnItsOwn()
{
    const QString good = NewRecipient();
    // The clipboard holds a good recipient, an empty line, an SSH key and a trailing newline.
    QGuiApplication::clipboard()->setText(good + QStringLiteral("\n\nssh-ed25519 AAAAC3Nz ana@casa\n"));
    bool ran = false;
    QString problems;
    QString pasted;
    WhenUp<sigilo::ui::RecipientsBox>(ran, [&](sigilo::ui::RecipientsBox* box) {
        QTest::keyClick(box->Lines(), Qt::Key_V, Qt::ControlModifier);
        problems = box->Problems()->text();
        pasted = box->Lines()->toPlainText();
        QTest::keyClick(box->Lines(), Qt::Key_Escape);
    });
    sigilo::ui::QtDialogs dialogs;
    const sigilo::ui::RecipientsAnswer answer = dialogs.EditRecipients(nullptr, Request());
    QVERIFY(ran);
    // The paste is kept verbatim, blank line and trailing newline included.
    QCOMPARE(pasted, QGuiApplication::clipboard()->text());
    QCOMPARE(problems, QStringLiteral("Línea 3 («ssh-ed25519 AAAA…»): es una clave SSH (ssh-ed25519), que Sigilo "
                                      "aún no admite"));
    QCOMPARE(answer.action, RecipientsAction::Cancel);
}

void TestKeysBoxes::theRecipientIsCopiedAndTheBoxCloses_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestKeysBoxes::theRecipientIsCopiedAndTheBoxCloses()
{
    QFETCH(int, key);
    const QString recipient = NewRecipient();
    // With the clipboard cleared first, the final check can only pass if the copy button wrote the
    // recipient to it.
    QGuiApplication::clipboard()->clear();
    bool ran = false;
    QString shown;
    WhenUp<sigilo::ui::RecipientBox>(ran, [&](sigilo::ui::RecipientBox* box) {
        shown = box->Recipients()->textCursor().selectedText();
        QTest::mouseClick(box->CopyButton(), Qt::LeftButton);
        // After copying, either Return or Escape closes the box.
        QTest::keyClick(box->Recipients(), static_cast<Qt::Key>(key));
    });
    sigilo::ui::QtDialogs dialogs;
    dialogs.ShowRecipients(nullptr, QStringLiteral("Mi clave"), QStringLiteral("Su destinatario:"), recipient);
    QVERIFY(ran);
    QCOMPARE(shown, recipient); // selected, ready to be copied
    QCOMPARE(QGuiApplication::clipboard()->text(), recipient);
}

SIGILO_UI_TEST(TestKeysBoxes, "tst_keys_boxes");
#include "tst_keys_boxes.moc"
