// Keys in the window: making one, saving for recipients, opening with key
// files (plain and passphrase-protected), documents for other keys, wrong
// key passphrases, recipients checked as entered, and age's own files.
#include "tests/support/AgeExpect.h"
#include "tests/support/KeyTestUtil.h"
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "protect/Age.h"
#include "protect/AgeKeys.h"
#include "protect/Bech32.h"
#include "ui/dialogs/FindBox.h"
#include "ui/document/SessionKeys.h"

#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

using sigilo::ui::MsgAnswer;
using sigilo::ui::MsgIcon;
using sigilo::ui::RecipientsAction;
namespace protect = sigilo::protect;

namespace {

// One passphrase for every protected key file in these tests; it includes a non-ASCII character.
const QString kKeyPassphrase = QStringLiteral("llave del 3.º izquierda");

// The explicit size makes fromUtf8 read exactly the view's bytes, with no terminator needed.
QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString Text(const protect::X25519Recipient& r) { return Text(r.Text()); }
// Reads a whole file as a std::string for the protect functions.
std::string Bytes(const QString& path) { return ReadBytes(path).toStdString(); }

// The Claves menu's item, chosen by keys: Alt+C, Down to it, Return.
void Command(const Harness& h, int item)
{
    // Alt+C opens the Claves1 menu, and waiting for it to be exposed keeps the Down presses from
    // arriving before it is shown.
    QTest::keyClick(h.form.get(), Qt::Key_C, Qt::AltModifier);
    Harness::idle();
    QMenu* menu = Menu(*h.form, "Claves1");
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    for (int i = 0; i < item; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    Harness::idle();
}
// The first item of Claves1.
void CreateKey(const Harness& h) { Command(h, 0); }
// The second item, one Down press away.
void ShowKey(const Harness& h) { Command(h, 1); }

// Deciphers with one identity only, as that recipient would alone.
QString OpenedText(const std::string& file, const protect::X25519Identity& id)
{
    return Text(protect::UnprotectBytesWith(file, {id}).View());
}

QLabel* ProtectedPanel(const Harness& h) { return Part<QLabel>(*h.form, "ProtectedPanel"); }

} // namespace

// dir_ is one temporary directory for the whole test object, so the slots that use it give their
// files different names.
class TestKeys : public QObject {
    Q_OBJECT
private slots:
    void createAKeySaveForTwoAndReopenWithTheKeyFile();
    void aDocumentForAnotherKeyLetsTheUserPickAnother();
    void aWrongKeyPassphraseIsAskedAgain();
    void aDocumentMadeByAgeOpens_data();
    void aDocumentMadeByAgeOpens();
    void ageOpensWithTheKeyMadeHere();
    void recipientsAreCheckedAsEntered_data();
    void recipientsAreCheckedAsEntered();
    void recipientsComeFromAFileAndTheUsersOwnKey();
    void aKeyFilesRecipientIsShownAgain();
    void closingWipesTheKeys();
    void theKeysAreWipedAndReadAgain();
    void aDocumentForKindsSigiloDoesNotReadSaysWhich();
    void aDocumentForOthersOnlyIsNotLockedAway();

private:
    QTemporaryDir dir_;
};

// Makes a key from the menu and checks its file; protects a document for Ana and the user's own
// recipient once it is offered; saves again with the recipients remembered; then opens it in a new
// session with the key file and its passphrase, and saves a copy from there.
void TestKeys::createAKeySaveForTwoAndReopenWithTheKeyFile()
{
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("mi-clave.age"));
    Harness h;
    h.dialogs.files = {key};
    // The one path and two passphrases are used in order by the save dialog and the two passphrase
    // prompts.
    h.dialogs.passphrases = {kKeyPassphrase, kKeyPassphrase};
    CreateKey(h);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "passphrase", "passphrase", "shown"}));
    QCOMPARE(h.dialogs.calls[0].caption, QStringLiteral("Guardar mi clave"));
    QCOMPARE(h.dialogs.calls[1].text, QStringLiteral("Escriba una frase de paso para proteger su clave"));
    QCOMPARE(h.dialogs.calls[3].text,
             QStringLiteral("Su clave está guardada en «mi-clave.age», protegida con su frase de paso. Este es su "
                            "destinatario: déselo a quien vaya a protegerle documentos."));
    // The key file: 0600, protected with the passphrase, the identity of the recipient shown.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(key).constData(), &st), 0);
    // Mode 0600: only the owner may read and write the key file.
    QCOMPARE(st.st_mode & 0777, 0600u);
    QVERIFY(protect::IdentityFileIsProtected(Bytes(key)));
    const std::vector<protect::X25519Identity> mine =
        protect::ReadIdentityFile(Bytes(key), kKeyPassphrase.toStdString());
    QCOMPARE(mine.size(), std::size_t{1});
    const QString myRecipient = Text(mine[0].Recipient());
    QCOMPARE(h.dialogs.shownRecipients, QStringList{myRecipient});
    QCOMPARE(Entries(dir.path()), QStringList{"mi-clave.age"}); // nothing else written

    // Saved for someone else; the user's own key is offered and taken.
    const protect::X25519Identity ana = protect::X25519Identity::Generate();
    const QString doc = dir.filePath(QStringLiteral("para-dos.age"));
    h.typeLines({QStringLiteral("Para Ana y para mí"), QStringLiteral("ñ €")});
    const std::string saved = sigilo::ui::FileBytes(*h.memo());
    h.dialogs.calls.clear();
    h.dialogs.files = {doc};
    // Choice 1 is the second option listed in the question checked below, "Para destinatarios".
    h.dialogs.choices = {1};
    h.dialogs.recipientAnswers = {{RecipientsAction::Protect, Text(ana.Recipient()) + u'\n'}};
    // The Yes answers the warning offering to add the user's own recipient.
    h.dialogs.answers = {MsgAnswer::Yes};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "recipients", "box", "message"}));
    QCOMPARE(h.dialogs.calls[1].text,
             QStringLiteral("¿Cómo quiere proteger el documento?\nCon una frase de paso|Para destinatarios"));
    QCOMPARE(h.dialogs.calls[2].text, QString());
    // One check of the entered lines was made and it found no problem.
    QCOMPARE(h.dialogs.recipientProblems, QList<QStringList>{QStringList()});
    QCOMPARE(h.dialogs.calls[3].text, QStringLiteral("El documento no estará protegido para su propia clave y usted "
                                                     "no podrá abrirlo. ¿Quiere añadir su destinatario (%1)?")
                                          .arg(myRecipient));
    QCOMPARE(h.dialogs.calls[3].icon, MsgIcon::Warning);
    QVERIFY(h.form->Protected());
    QCOMPARE(ProtectedPanel(h)->text(), QStringLiteral("Documento protegido para 2 destinatarios"));
    QVERIFY(ProtectedPanel(h)->isVisible());
    const std::string file = Bytes(doc);
    // Two X25519 stanzas in the header: one for Ana, one for the user.
    QCOMPARE(QByteArray::fromStdString(file).count("\n-> X25519 "), 2);
    // The typed text contains "Ana", so its absence from the file shows the body is not written in
    // the clear.
    QVERIFY(!QByteArray::fromStdString(file).contains("Ana"));
    // Each opens it alone.
    QCOMPARE(OpenedText(file, ana), Text(saved));
    QCOMPARE(OpenedText(file, mine[0]), Text(saved));

    // Saved again: the recipients are remembered.
    h.dialogs.calls.clear();
    h.dialogs.files = {doc};
    h.ctrl(Qt::Key_G);
    // No choice and no recipients box this time; the file is written at once.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "message"}));
    QCOMPARE(OpenedText(Bytes(doc), ana), Text(saved));
    QCOMPARE(h.dialogs.unexpected, 0);

    // Another session: Open asks for the key file and its passphrase.
    Harness again;
    // The document's path comes first, then the key file's for the "Abrir mi clave" dialog.
    again.dialogs.files = {doc, key};
    again.dialogs.passphrases = {kKeyPassphrase};
    again.ctrl(Qt::Key_A);
    QCOMPARE(again.dialogs.Kinds(), (QStringList{"open", "open", "passphrase", "message"}));
    QCOMPARE(again.dialogs.calls[1].caption, QStringLiteral("Abrir mi clave"));
    QCOMPARE(again.dialogs.calls[2].text, QStringLiteral("Escriba la frase de paso de la clave «mi-clave.age»"));
    QCOMPARE(sigilo::ui::FileBytes(*again.memo()), saved);
    QVERIFY(again.form->Protected());
    // The panel gives no count for a document opened rather than protected here.
    QCOMPARE(ProtectedPanel(again)->text(), QStringLiteral("Documento protegido"));

    // The key stays loaded: opened again without a question about it.
    again.dialogs.calls.clear();
    again.dialogs.answers = {MsgAnswer::No}; // the opened text is not saved first
    again.dialogs.files = {doc};
    again.ctrl(Qt::Key_A);
    // The only question is about the changed text; no key file or passphrase is asked for.
    QCOMPARE(again.dialogs.Kinds(), (QStringList{"box", "open", "message"}));

    // Saved from there: only the key's own recipient is known, and said so.
    const QString copy = dir.filePath(QStringLiteral("copia.age"));
    again.dialogs.calls.clear();
    again.dialogs.files = {copy};
    // The box opens holding only the user's recipient; it is answered with that and Ana's, which
    // makes the two counted on the panel.
    again.dialogs.recipientAnswers = {{RecipientsAction::Protect, myRecipient + u'\n' + Text(ana.Recipient())}};
    again.ctrl(Qt::Key_G);
    QCOMPARE(again.dialogs.Kinds(), (QStringList{"save", "recipients", "message"}));
    QCOMPARE(again.dialogs.calls[1].text, myRecipient + u'\n');
    QVERIFY(again.dialogs.calls[1].caption.startsWith(
        QStringLiteral("Este documento se abrió con su clave; los demás destinatarios para los que estaba protegido "
                       "no constan en él.")));
    QCOMPARE(OpenedText(Bytes(copy), ana), Text(saved));
    QCOMPARE(ProtectedPanel(again)->text(), QStringLiteral("Documento protegido para 2 destinatarios"));
    QCOMPARE(again.dialogs.unexpected, 0);
}

// A document protected only for the work key is opened while the user first gives the plain key
// file; the warning offers another key file, and Yes leads on to the work key and its passphrase.
// A second document for a key not loaded then brings only the warning, and No leaves the text.
void TestKeys::aDocumentForAnotherKeyLetsTheUserPickAnother()
{
    const protect::X25519Identity mine = protect::X25519Identity::Generate();
    const protect::X25519Identity work = protect::X25519Identity::Generate();
    const QString mineFile = dir_.filePath(QStringLiteral("mia.txt"));
    const QString workFile = dir_.filePath(QStringLiteral("trabajo.age"));
    WriteKeyFile(mineFile, mine); // as age-keygen writes it: no passphrase asked
    WriteKeyFile(workFile, work, kKeyPassphrase);
    const QString doc = dir_.filePath(QStringLiteral("del-trabajo.age"));
    QVERIFY(
        WriteBytes(doc, QByteArray::fromStdString(protect::ProtectBytesFor("informe\r\nanual", {work.Recipient()}))));

    Harness h;
    // Used in order: the document, the plain key that cannot open it, then the work key offered
    // after the warning.
    h.dialogs.files = {doc, mineFile, workFile};
    h.dialogs.answers = {MsgAnswer::Yes};
    h.dialogs.passphrases = {kKeyPassphrase};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "open", "box", "open", "passphrase", "message"}));
    const auto& box = h.dialogs.calls[2];
    QCOMPARE(box.text, QStringLiteral("Este documento no está protegido para ninguna de sus claves. ¿Quiere abrirlo "
                                      "con otro archivo de clave?"));
    QCOMPARE(box.icon, MsgIcon::Warning);
    QCOMPARE(h.text(), QStringLiteral("informe\nanual"));

    // For a key not loaded, with both loaded: said, and No leaves the text.
    const QString other = dir_.filePath(QStringLiteral("ajeno.age"));
    QVERIFY(WriteBytes(other, QByteArray::fromStdString(protect::ProtectBytesFor(
                                  "ajeno", {protect::X25519Identity::Generate().Recipient()}))));
    h.dialogs.calls.clear();
    h.dialogs.files = {other};
    h.dialogs.answers = {MsgAnswer::No, MsgAnswer::No}; // not saved first; no other key file
    h.ctrl(Qt::Key_A);
    // With keys already loaded, no key file is asked for before the warning.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "box"}));
    QCOMPARE(h.dialogs.calls[2].text, box.text);
    QCOMPARE(h.text(), QStringLiteral("informe\nanual"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestKeys::aWrongKeyPassphraseIsAskedAgain()
{
    const protect::X25519Identity id = protect::X25519Identity::Generate();
    const QString key = dir_.filePath(QStringLiteral("clave-mal.age"));
    WriteKeyFile(key, id, kKeyPassphrase);
    const QString doc = dir_.filePath(QStringLiteral("carta.age"));
    QVERIFY(WriteBytes(doc, QByteArray::fromStdString(protect::ProtectBytesFor("carta", {id.Recipient()}))));

    Harness h;
    h.type(QStringLiteral("antes"));
    // Cancelled at the passphrase: nothing changes, nothing more is said.
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {doc, key};
    h.dialogs.passphrases = {QString()};
    h.ctrl(Qt::Key_A);
    // The list ends at the cancelled prompt: no error and no message follow.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "open", "passphrase"}));
    QCOMPARE(h.text(), QStringLiteral("antes"));

    h.dialogs.calls.clear();
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {doc, key};
    h.dialogs.passphrases = {QStringLiteral("otra"), kKeyPassphrase};
    h.ctrl(Qt::Key_A);
    // Traced: 0 the changed-text question, 1 the document, 2 the key file, 3 the wrong passphrase,
    // 4 the warning, 5 the right passphrase, 6 the message.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "open", "passphrase", "box", "passphrase", "message"}));
    QCOMPARE(h.dialogs.calls[4].text, QStringLiteral("La frase de paso no es la correcta. Inténtelo de nuevo"));
    QCOMPARE(h.dialogs.calls[4].icon, MsgIcon::Warning);
    QCOMPARE(h.text(), QStringLiteral("carta"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

// The rows run age without and with -a, its armored output.
void TestKeys::aDocumentMadeByAgeOpens_data()
{
    QTest::addColumn<QStringList>("armor");
    QTest::newRow("binary") << QStringList();
    QTest::newRow("armored") << QStringList{"-a"};
}

// A key made by age-keygen and a document made by age must open here, with no passphrase since the
// key file is plain; saved again for that recipient, the file must be armored exactly when the
// source was, and age must read it back.
void TestKeys::aDocumentMadeByAgeOpens()
{
    QFETCH(QStringList, armor);
    const QString age = QStandardPaths::findExecutable(QStringLiteral("age"));
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("age-keygen"));
    if (age.isEmpty() || keygen.isEmpty())
        QSKIP("needs the age package");
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.txt"));
    const QString doc = dir.filePath(QStringLiteral("de-age.age"));
    QProcess p;
    p.start(keygen, {QStringLiteral("-o"), key});
    QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
    p.start(keygen, {QStringLiteral("-y"), key});
    QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
    // The -y output is the recipient followed by a line break, which trimmed removes.
    const QString recipient = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    p.start(age, QStringList{QStringLiteral("-r"), recipient, QStringLiteral("-o"), doc} + armor);
    QVERIFY(p.waitForStarted());
    p.write("escrito con age\nsegunda linea\n");
    // Closing stdin ends age's input so it writes the document and exits.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);

    Harness h;
    h.dialogs.files = {doc, key};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "open", "message"}));
    // The text keeps the final break of age's input.
    QCOMPARE(h.text(), QStringLiteral("escrito con age\nsegunda linea\n"));
    QVERIFY(h.form->Protected());

    // Saved again for the same key, armored as it came; age reads it back.
    const QString back = dir.filePath(QStringLiteral("vuelta.age"));
    h.dialogs.calls.clear();
    h.dialogs.files = {back};
    h.dialogs.recipientAnswers = {{RecipientsAction::Protect, recipient}};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "recipients", "message"}));
    QCOMPARE(ReadBytes(back).startsWith("-----BEGIN AGE ENCRYPTED FILE-----"), !armor.isEmpty());
    p.start(age, {QStringLiteral("-d"), QStringLiteral("-i"), key, back});
    QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
    // Line breaks come back from Sigilo's file as CR LF.
    QCOMPARE(p.readAllStandardOutput(), QByteArray("escrito con age\r\nsegunda linea\r\n"));
}

// A passphrase-protected key made from the menu, and a document saved for its recipient, must be
// readable by age; AgeDecryptTyping types the key's passphrase for it on a terminal, which is why
// expect is needed.
void TestKeys::ageOpensWithTheKeyMadeHere()
{
    if (!HaveAgeAndExpect())
        QSKIP("needs the age and expect packages");
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("clave.age"));
    const QString doc = dir.filePath(QStringLiteral("para-age.age"));
    const QString out = dir.filePath(QStringLiteral("de-age.txt"));
    Harness h;
    h.dialogs.files = {key};
    h.dialogs.passphrases = {kKeyPassphrase, kKeyPassphrase};
    CreateKey(h);
    QCOMPARE(h.dialogs.shownRecipients.size(), 1);
    h.typeLines({QStringLiteral("para leer con age"), QStringLiteral("y su clave")});
    h.dialogs.files = {doc};
    h.dialogs.choices = {1};
    h.dialogs.recipientAnswers = {{RecipientsAction::Protect, h.dialogs.shownRecipients[0]}};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.unexpected, 0);

    // age asks for the key file's passphrase on a terminal.
    const auto code =
        AgeDecryptTyping(dir.path(), kKeyPassphrase, {QStringLiteral("-i"), key, QStringLiteral("-o"), out, doc});
    // The optional must hold an exit code, and that code must be 0.
    QVERIFY(code);
    QCOMPARE(*code, 0);
    QCOMPARE(ReadBytes(out), QByteArray::fromStdString(sigilo::ui::FileBytes(*h.memo())));
}

void TestKeys::recipientsAreCheckedAsEntered_data()
{
    const QString good = Text(protect::X25519Identity::Generate().Recipient());
    QString changed = good;
    // The character at index 10 becomes q or p, whichever differs, so exactly one character
    // changes while the line still uses the Bech32 character set.
    changed[10] = changed[10] == u'q' ? u'p' : u'q';
    // A Bech32 string of 32 identical bytes under the given prefix, standing for a key of a kind
    // Sigilo does not accept.
    const auto encoded = [](const char* prefix) {
        const std::string data(32, '\x07');
        return Text(protect::Bech32Encode(prefix, data, false).View());
    };
    const QString secret = Text(protect::X25519Identity::Generate().Text().View());
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("one right") << good << QStringList();
    QTest::newRow("comments and blanks around") << "# Ana\n\n  " + good + "  \n" << QStringList();
    // A line of comment only gives no recipient at all.
    QTest::newRow("none") << QStringLiteral("# nadie\n")
                          << QStringList{"Escriba o pegue al menos un destinatario (age1…)"};
    QTest::newRow("a character changed") << good + u'\n' + changed
                                         << QStringList{
                                                "Línea 2 («" + changed.left(16) +
                                                "…»): no es correcta: falta, sobra o ha cambiado algún carácter"};
    QTest::newRow("an SSH key") << QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHx ana@casa")
                                << QStringList{"Línea 1 («ssh-ed25519 AAAA…»): es una clave SSH (ssh-ed25519), que "
                                               "Sigilo aún no admite"};
    QTest::newRow("a post-quantum key") << encoded("age1pq")
                                        << QStringList{
                                               "Línea 1 («" + encoded("age1pq").left(16) +
                                               "…»): es una clave poscuántica (age1pq), que Sigilo aún no admite"};
    QTest::newRow("a plugin's key") << encoded("age1yubikey")
                                    << QStringList{
                                           "Línea 1 («" + encoded("age1yubikey").left(16) +
                                           "…»): es de un complemento de age, que Sigilo aún no admite"};
    // A private key pasted by mistake is not repeated back.
    QTest::newRow("a private key") << secret
                                   << QStringList{
                                          "Línea 1: es una clave privada; dé en su lugar su destinatario (age1…)"};
    QTest::newRow("two wrong") << QStringLiteral("hola\n") + good + QStringLiteral("\nAge1x")
                               << QStringList{"Línea 1 («hola»): no empieza como un destinatario (age1…) ni como una "
                                              "clave (AGE-SECRET-KEY-1…)",
                                              "Línea 3 («Age1x»): mezcla mayúsculas y minúsculas"};
}

// Each row's lines are given to the recipients box with Protect; with no problem the document is
// saved for one recipient, and otherwise the problems appear one per line in a box, the box
// reopens with the same lines, Cancel follows and nothing is written.
void TestKeys::recipientsAreCheckedAsEntered()
{
    QFETCH(QString, lines);
    QFETCH(QStringList, problems);
    const QString doc = dir_.filePath(QStringLiteral("comprobado.age"));
    // The rows share one path in dir_, so a file left by an earlier row is removed first.
    QFile::remove(doc);
    Harness h;
    h.type(QStringLiteral("texto"));
    h.dialogs.files = {doc};
    h.dialogs.choices = {1};
    // Protect pressed (the real box would not let it be) and then cancelled.
    h.dialogs.recipientAnswers = {{RecipientsAction::Protect, lines}, {RecipientsAction::Cancel, lines}};
    h.dialogs.answers = {};
    h.ctrl(Qt::Key_G);
    // Only the check made on the first Protect is compared.
    QCOMPARE(h.dialogs.recipientProblems.constFirst(), problems);
    if (problems.isEmpty()) {
        QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "recipients", "message"}));
        QCOMPARE(ProtectedPanel(h)->text(), QStringLiteral("Documento protegido para 1 destinatario"));
        QVERIFY(protect::ProtectionOf(Bytes(doc)) == protect::Protection::Recipients);
    } else {
        QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "recipients", "box", "recipients"}));
        QCOMPARE(h.dialogs.calls[3].text, problems.join(u'\n'));
        QCOMPARE(h.dialogs.calls[4].text, lines); // the lines are kept to be put right
        QVERIFY(!QFile::exists(doc));
        QVERIFY(!h.form->Protected());
    }
    QCOMPARE(h.dialogs.unexpected, 0);
}

// The recipients box loads a file of two recipients, adds the user's own from a protected key
// file, then protects for what it holds; each of the three identities must open the document
// alone.
void TestKeys::recipientsComeFromAFileAndTheUsersOwnKey()
{
    const protect::X25519Identity ana = protect::X25519Identity::Generate();
    const protect::X25519Identity luis = protect::X25519Identity::Generate();
    const protect::X25519Identity mine = protect::X25519Identity::Generate();
    const QString list = dir_.filePath(QStringLiteral("equipo.txt"));
    QVERIFY(
        WriteBytes(list, ("# el equipo\n" + Text(ana.Recipient()) + "\n" + Text(luis.Recipient()) + "\n").toUtf8()));
    const QString key = dir_.filePath(QStringLiteral("propia.age"));
    WriteKeyFile(key, mine, kKeyPassphrase);
    const QString doc = dir_.filePath(QStringLiteral("para-el-equipo.age"));

    Harness h;
    h.type(QStringLiteral("acta"));
    // Used in order: the document's path, the recipients file for "Cargar destinatarios", then the
    // user's key file.
    h.dialogs.files = {doc, list, key};
    h.dialogs.choices = {1};
    h.dialogs.passphrases = {kKeyPassphrase};
    // The box's answers, each on the lines it was shown: load the file, add
    // the key, protect for what is there.
    h.dialogs.recipientAnswers = {
        {RecipientsAction::LoadFile, {}}, {RecipientsAction::AddOwnKey, {}}, {RecipientsAction::Protect, {}}};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "recipients", "open", "recipients", "open", "passphrase",
                                             "recipients", "message"}));
    QCOMPARE(h.dialogs.calls[3].caption, QStringLiteral("Cargar destinatarios"));
    QCOMPARE(h.dialogs.calls[5].caption, QStringLiteral("Abrir mi clave"));
    QCOMPARE(h.dialogs.calls[4].text, QString::fromUtf8(ReadBytes(list)));
    // The list file ends with a line break, so the user's recipient is added on a line of its own
    // after it.
    QCOMPARE(h.dialogs.calls[7].text, QString::fromUtf8(ReadBytes(list)) + Text(mine.Recipient()));
    QCOMPARE(ProtectedPanel(h)->text(), QStringLiteral("Documento protegido para 3 destinatarios"));
    for (const auto* id : {&ana, &luis, &mine})
        QCOMPARE(OpenedText(Bytes(doc), *id), QStringLiteral("acta"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

// Shows the recipient of a plain key file, of a protected one, and of the protected one again,
// which is loaded by then and asks no passphrase; a file that is not a key and a named pipe must
// each give an error box.
void TestKeys::aKeyFilesRecipientIsShownAgain()
{
    const protect::X25519Identity plain = protect::X25519Identity::Generate();
    const protect::X25519Identity locked = protect::X25519Identity::Generate();
    const QString plainFile = dir_.filePath(QStringLiteral("sin-frase.txt"));
    const QString lockedFile = dir_.filePath(QStringLiteral("con-frase.age"));
    WriteKeyFile(plainFile, plain);
    WriteKeyFile(lockedFile, locked, kKeyPassphrase);
    Harness h;
    h.dialogs.files = {plainFile, lockedFile, lockedFile};
    h.dialogs.passphrases = {kKeyPassphrase};
    ShowKey(h);
    ShowKey(h);
    ShowKey(h); // loaded now: not asked again
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "shown", "open", "passphrase", "shown", "open", "shown"}));
    // The message names the file by its name, not its full path.
    QCOMPARE(h.dialogs.calls[1].text, QStringLiteral("El destinatario de la clave «sin-frase.txt»:"));
    QCOMPARE(h.dialogs.shownRecipients,
             (QStringList{Text(plain.Recipient()), Text(locked.Recipient()), Text(locked.Recipient())}));

    // Not a key file: said, in the window's error box.
    h.dialogs.calls.clear();
    QVERIFY(WriteBytes(dir_.filePath(QStringLiteral("nota.txt")), "no es una clave\n"));
    h.dialogs.files = {dir_.filePath(QStringLiteral("nota.txt"))};
    ShowKey(h);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "box"}));
    QCOMPARE(h.dialogs.calls[1].caption, QStringLiteral("Sigilo ERROR al leer la clave"));
    // The reason gives the line and what is wrong with it.
    QCOMPARE(h.dialogs.calls[1].text,
             QStringLiteral("Sigilo: Hubo un error... No se ha podido leer la clave\n«nota.txt» "
                            "no es un archivo de clave: línea 1: tiene un carácter que no puede estar en "
                            "una clave"));

    // A named pipe is refused, not waited on.
    const QString pipe = dir_.filePath(QStringLiteral("tuberia"));
    // A reader of a FIFO blocks until a writer opens it, so the test would hang if the file were
    // opened and read.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    h.dialogs.calls.clear();
    h.dialogs.files = {pipe};
    ShowKey(h);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "box"}));
    QCOMPARE(
        h.dialogs.calls[1].text,
        QStringLiteral("Sigilo: Hubo un error... No se ha podido leer la clave\n«tuberia» no es un archivo de clave"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

// After a document is opened with a key and its passphrase, the window is closed and shown again;
// opening the same document must ask for the key file and passphrase again, so closing did not
// keep the loaded key.
void TestKeys::closingWipesTheKeys()
{
    const protect::X25519Identity id = protect::X25519Identity::Generate();
    const QString key = dir_.filePath(QStringLiteral("sesion.age"));
    WriteKeyFile(key, id, kKeyPassphrase);
    const QString doc = dir_.filePath(QStringLiteral("sesion-doc.age"));
    QVERIFY(WriteBytes(doc, QByteArray::fromStdString(protect::ProtectBytesFor("uno", {id.Recipient()}))));
    Harness h;
    h.dialogs.files = {doc, key};
    h.dialogs.passphrases = {kKeyPassphrase};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "open", "passphrase", "message"}));
    // Opening changed the text: closing asks, and is not saved.
    h.dialogs.answers = {MsgAnswer::No};
    // close returns true once No is given to saving the changed text.
    QVERIFY(h.form->close());
    h.form->show();
    // The window must be active again for Ctrl+A to reach it.
    QVERIFY(QTest::qWaitForWindowActive(h.form.get()));
    h.dialogs.calls.clear();
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {doc, key};
    h.dialogs.passphrases = {kKeyPassphrase};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "open", "passphrase", "message"}));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestKeys::theKeysAreWipedAndReadAgain()
{
    // As a lock will: the identities wiped, then read again from their files
    // with the passphrase typed elsewhere, asking nothing.
    const protect::X25519Identity locked = protect::X25519Identity::Generate();
    const protect::X25519Identity plain = protect::X25519Identity::Generate();
    const QString lockedFile = dir_.filePath(QStringLiteral("otra-vez.age"));
    const QString plainFile = dir_.filePath(QStringLiteral("otra-vez.txt"));
    WriteKeyFile(lockedFile, locked, kKeyPassphrase);
    WriteKeyFile(plainFile, plain);
    const std::string doc = protect::ProtectBytesFor("de nuevo", {locked.Recipient()});
    ScriptedDialogs dialogs;
    QWidget window;
    // SessionKeys is driven directly with scripted dialogs and a bare parent widget, without a
    // Harness.
    sigilo::ui::SessionKeys keys(dialogs, &window, FastKeys());
    dialogs.passphrases = {kKeyPassphrase};
    // Only this load asks a passphrase, using the one scripted answer; the plain file asks none.
    QVERIFY(keys.LoadKeyFile(lockedFile));
    QVERIFY(keys.LoadKeyFile(plainFile));
    const QStringList files = keys.Ring().Files();
    // Files lists the key files in the order they were loaded.
    QCOMPARE(files, (QStringList{lockedFile, plainFile}));

    keys.Wipe();
    QVERIFY(keys.Ring().Empty());
    // A wrong passphrase fails and adds nothing to the ring.
    QVERIFY(!keys.ReadAgain(lockedFile, "otra"));
    QVERIFY(keys.Ring().Empty());
    QVERIFY(keys.ReadAgain(lockedFile, kKeyPassphrase.toStdString()));
    QVERIFY(keys.ReadAgain(plainFile, {}));
    // Read again, the files come back in their first order with their passphrase flags.
    QCOMPARE(keys.Ring().Files(), files);
    QVERIFY(keys.Ring().Keys()[0].withPassphrase);
    QVERIFY(!keys.Ring().Keys()[1].withPassphrase);
    const auto opened = keys.OpenWithKeys(doc);
    QVERIFY(opened.has_value());
    QCOMPARE(opened->plain.View(), std::string_view("de nuevo"));
    // The opener is the recipient of the identity that deciphered the document.
    QVERIFY(opened->opener == locked.Recipient());
    QCOMPARE(dialogs.Kinds(), QStringList{"passphrase"}); // only the first read asked
    QCOMPARE(dialogs.unexpected, 0);
}

void TestKeys::aDocumentForKindsSigiloDoesNotReadSaysWhich()
{
    // The post-quantum vector: its file follows the first empty line.
    const QByteArray vector = ReadBytes(QStringLiteral(SIGILO_AGE_VECTORS "/hybrid"));
    // The document starts after the first "\n\n"; mid(start + 2) skips both breaks.
    const qsizetype start = vector.indexOf("\n\n");
    QVERIFY(start > 0);
    const QString doc = dir_.filePath(QStringLiteral("poscuantico.age"));
    QVERIFY(WriteBytes(doc, vector.mid(start + 2)));
    Harness h;
    h.dialogs.files = {doc};
    h.ctrl(Qt::Key_A);
    // The document is refused at once for its kind of recipient, before any key file is asked for.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "box"})); // no key file asked for
    QCOMPARE(h.dialogs.calls[1].caption, QStringLiteral("Sigilo ERROR al abrir"));
    QCOMPARE(h.dialogs.calls[1].text,
             QStringLiteral("Sigilo: Hubo un error... No se ha podido cargar\nEste documento no está protegido para "
                            "ninguna de sus claves: es para claves poscuánticas (mlkem768x25519), que Sigilo aún no "
                            "admite"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

// The document is saved for a fresh identity never loaded here, so Bloquear1 is disabled; neither
// Ctrl+L nor a direct LockDocument call may lock it.
void TestKeys::aDocumentForOthersOnlyIsNotLockedAway()
{
    // No key loaded here opens it, so nothing could unlock it: its text must
    // stay, by the command and by idleness alike.
    const protect::X25519Identity id = protect::X25519Identity::Generate();
    const QString doc = dir_.filePath(QStringLiteral("sin-bloqueo.age"));
    Harness h;
    h.type(QStringLiteral("sigue aqui"));
    h.dialogs.files = {doc};
    h.dialogs.choices = {1};
    h.dialogs.recipientAnswers = {{RecipientsAction::Protect, Text(id.Recipient())}};
    h.ctrl(Qt::Key_G);
    QVERIFY(h.form->Protected());
    QVERIFY(!Action(*h.form, "Bloquear1")->isEnabled());
    h.ctrl(Qt::Key_L);
    // The direct call covers any lock request made without the disabled action.
    h.form->LockDocument();
    QVERIFY(!h.form->Locked());
    QCOMPARE(h.text(), QStringLiteral("sigue aqui"));
    QVERIFY(h.memo()->isVisible());
    QCOMPARE(h.dialogs.unexpected, 0);

    // Nor does a lock asked for during a command shut the boxes: the find
    // box keeps its text, the save goes on to its end.
    auto* find = h.form->findChild<sigilo::ui::FindBox*>(QStringLiteral("FindBox"));
    QVERIFY(find);
    find->SetText(QStringLiteral("aqui"));
    const QByteArray before = ReadBytes(doc);
    h.type(QStringLiteral(" y mas"));
    h.dialogs.files = {doc};
    // The lock is asked for right after the save dialog hands back the file, while the save is
    // still in progress.
    h.dialogs.afterFileChosen = [&](const QString&) { h.form->LockDocument(); };
    h.ctrl(Qt::Key_G);
    // Cleared so that later file dialogs do not ask for a lock.
    h.dialogs.afterFileChosen = nullptr;
    QVERIFY(!h.form->Locked());
    QCOMPARE(find->Text(), QStringLiteral("aqui"));
    // The file's bytes changed, so the save ran to its end.
    QVERIFY(ReadBytes(doc) != before);
    QCOMPARE(h.text(), QStringLiteral("sigue aqui y mas"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

SIGILO_UI_TEST(TestKeys, "tst_keys");
#include "tst_keys.moc"
