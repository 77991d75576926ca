// Protected documents in the window: saving, reopening, wrong passphrases,
// damaged files, going back to plain text, and age reading what was saved.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "protect/Age.h"
#include "ui/document/Background.h"

#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <semaphore>

using sigilo::ui::MsgAnswer;
using sigilo::ui::MsgIcon;

namespace {

const QString kPassphrase = QStringLiteral("cigüeña ñandú – 𝄞");

bool IsProtectedFile(const QString& path) { return sigilo::protect::LooksProtected(ReadBytes(path).toStdString()); }

bool ProtectedShown(const Harness& h)
{
    return Part<QLabel>(*h.form, "ProtectedPanel")->isVisible() &&
           Part<QLabel>(*h.form, "ProtectedPanel")->text() == QStringLiteral("Documento protegido");
}

} // namespace

class TestProtected : public QObject {
    Q_OBJECT
private slots:
    void saveReopenAndSaveAgain();
    void mismatchedOrEmptyPassphrasesSaveNothing();
    void damagedFilesAreRefusedAndTheTextKept();
    void savingAsPlainTextAsksFirst();
    void ageOpensWhatWasSaved();
    void theWindowCannotCloseWhileTheKeyIsDerived();
    void aFailedFirstSaveLeavesThePlainDocument();
    void theWindowWritesTheDefaultWorkFactor();
    void nothingDroppedDuringAKeyDerivationIsTaken();

private:
    QTemporaryDir dir_;
};

void TestProtected::saveReopenAndSaveAgain()
{
    const QString path = dir_.filePath(QStringLiteral("secreto.age"));
    Harness h;
    h.typeLines({QStringLiteral("Nos vemos el lunes"), QStringLiteral("en la puerta norte: ñ €")});
    const QString typed = h.text();
    QVERIFY(!ProtectedShown(h));

    h.dialogs.files = {path};
    h.dialogs.passphrases = {kPassphrase, kPassphrase};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "passphrase", "passphrase", "message"}));
    QVERIFY(IsProtectedFile(path));
    QVERIFY(!ReadBytes(path).contains("lunes"));
    QVERIFY(h.form->Protected());
    QVERIFY(ProtectedShown(h));

    // Saved again: the passphrase is held, not asked for.
    h.dialogs.calls.clear();
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "message"}));
    QVERIFY(IsProtectedFile(path));

    // New forgets it.
    h.dialogs.answers = {MsgAnswer::No};
    h.ctrl(Qt::Key_N);
    QVERIFY(!h.form->Protected());
    QVERIFY(!ProtectedShown(h));

    // Reopened: a wrong passphrase is said so and asked again.
    // (New answered No leaves the document modified, so Open asks first.)
    h.dialogs.calls.clear();
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {path};
    h.dialogs.passphrases = {QStringLiteral("otra"), kPassphrase};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "passphrase", "box", "passphrase", "message"}));
    QCOMPARE(h.dialogs.calls[3].text, QStringLiteral("La frase de paso no es la correcta. Inténtelo de nuevo"));
    QCOMPARE(h.dialogs.calls[3].icon, MsgIcon::Warning);
    QCOMPARE(h.text(), typed);
    QVERIFY(h.form->Protected());

    // And saved protected by default, with the passphrase it was opened with.
    const QString copy = dir_.filePath(QStringLiteral("copia"));
    h.dialogs.calls.clear();
    h.dialogs.files = {copy};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.fileStates.last().selectedFilter, QStringLiteral("Documento protegido (*.age)"));
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "message"}));
    QVERIFY(IsProtectedFile(copy));
    const auto plain = sigilo::protect::UnprotectBytes(ReadBytes(copy).toStdString(), kPassphrase.toStdString());
    QCOMPARE(QByteArray(plain.View().data(), static_cast<qsizetype>(plain.View().size())),
             QByteArray(sigilo::ui::FileBytes(*h.memo()).c_str()));

    // A cancelled prompt leaves the editor as it was, without a word.
    h.dialogs.calls.clear();
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {path};
    h.dialogs.passphrases = {QString()};
    h.type(QStringLiteral("!"));
    const QString edited = h.text();
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "passphrase"}));
    QCOMPARE(h.text(), edited);
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::mismatchedOrEmptyPassphrasesSaveNothing()
{
    const QString path = dir_.filePath(QStringLiteral("nada.age"));
    Harness h;
    h.type(QStringLiteral("texto"));
    h.dialogs.files = {path, path};
    h.dialogs.passphrases = {QStringLiteral("una"), QStringLiteral("otra"), QString()};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "passphrase", "passphrase", "box"}));
    QCOMPARE(h.dialogs.calls.last().text,
             QStringLiteral("Las frases de paso no coinciden: el documento no se ha guardado"));
    h.ctrl(Qt::Key_G); // an empty one is a cancel
    QVERIFY(!QFile::exists(path));
    QVERIFY(!h.form->Protected());
    QVERIFY(h.form->Modified());
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::damagedFilesAreRefusedAndTheTextKept()
{
    const std::string plain = "hola\r\nmundo";
    const std::string good = sigilo::protect::ProtectBytes(plain, "clave", false, 10);
    struct Case {
        const char* name;
        std::string file;
    };
    std::string flipped = good;
    flipped[flipped.size() - 20] = static_cast<char>(flipped[flipped.size() - 20] ^ 1);
    const Case cases[] = {{"cut", good.substr(0, good.size() - 1)}, {"flipped", flipped}, {"extended", good + "x"}};
    for (const auto& c : cases) {
        const QString path = dir_.filePath(QString::fromLatin1(c.name));
        QVERIFY(WriteBytes(path, QByteArray::fromStdString(c.file)));
        Harness h;
        h.type(QStringLiteral("lo que habia"));
        h.dialogs.answers = {MsgAnswer::No};
        h.dialogs.files = {path};
        h.dialogs.passphrases = {QStringLiteral("clave")};
        h.ctrl(Qt::Key_A);
        QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "passphrase", "box"}));
        const auto& box = h.dialogs.calls.last();
        QCOMPARE(box.caption, QStringLiteral("Sigilo ERROR al abrir"));
        QCOMPARE(box.text, QStringLiteral("Sigilo: Hubo un error... No se ha podido cargar\n"
                                          "el documento protegido está dañado o ha sido alterado"));
        QCOMPARE(h.text(), QStringLiteral("lo que habia"));
        QVERIFY(!h.form->Protected());
    }
}

void TestProtected::savingAsPlainTextAsksFirst()
{
    const QString path = dir_.filePath(QStringLiteral("antes.age"));
    const QString txt = dir_.filePath(QStringLiteral("despues.txt"));
    Harness h;
    h.type(QStringLiteral("privado"));
    h.dialogs.files = {path};
    h.dialogs.passphrases = {kPassphrase, kPassphrase};
    h.ctrl(Qt::Key_G);
    QVERIFY(h.form->Protected());

    // The Save dialog now offers the protected filter; choosing another one
    // (here a plain .txt name with "Todos") asks first.
    h.dialogs.calls.clear();
    h.dialogs.files = {txt, txt};
    h.dialogs.answers = {MsgAnswer::No, MsgAnswer::Yes};
    h.dialogs.filter = QStringLiteral("Texto (*.txt)"); // the user picks the text filter
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "box"}));
    QCOMPARE(h.dialogs.calls[1].icon, MsgIcon::Warning);
    QVERIFY(h.dialogs.calls[1].text.contains(QStringLiteral("sin protección")));
    QVERIFY(!QFile::exists(txt));
    QVERIFY(h.form->Protected());
    // Answered Yes but the save fails: the document is still protected.
    const QString nowhere = dir_.filePath(QStringLiteral("no-existe/despues.txt"));
    h.dialogs.files = {nowhere, txt};
    h.dialogs.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "box", "save", "box", "box"}));
    QCOMPARE(h.dialogs.calls[4].icon, MsgIcon::Error);
    QVERIFY(h.form->Protected());
    QVERIFY(ProtectedShown(h));
    h.ctrl(Qt::Key_G);
    QCOMPARE(ReadBytes(txt), QByteArray("privado"));
    QVERIFY(!h.form->Protected());
    QVERIFY(!ProtectedShown(h));
}

void TestProtected::ageOpensWhatWasSaved()
{
    const QString age = QStandardPaths::findExecutable(QStringLiteral("age"));
    const QString expect = QStandardPaths::findExecutable(QStringLiteral("expect"));
    if (age.isEmpty() || expect.isEmpty())
        QSKIP("needs the age and expect packages");
    const QString path = dir_.filePath(QStringLiteral("para-age.age"));
    const QString out = dir_.filePath(QStringLiteral("de-age.txt"));
    Harness h;
    h.typeLines({QStringLiteral("línea uno"), QStringLiteral("línea dos")});
    h.dialogs.files = {path};
    h.dialogs.passphrases = {kPassphrase, kPassphrase};
    h.ctrl(Qt::Key_G);
    QVERIFY(IsProtectedFile(path));

    // age reads a passphrase only from a terminal: expect types it there.
    const QString script = dir_.filePath(QStringLiteral("age.exp"));
    QVERIFY(WriteBytes(script, "set timeout 120\n"
                               "spawn -noecho age -d -o [lindex $argv 1] [lindex $argv 2]\n"
                               "expect -re {(?i)passphrase}\n"
                               "send -- \"[lindex $argv 0]\\r\"\n"
                               "expect eof\n"
                               "catch wait result\n"
                               "exit [lindex $result 3]\n"));
    QProcess p;
    p.start(expect, {script, kPassphrase, out, path});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(ReadBytes(out), QByteArray::fromStdString(sigilo::ui::FileBytes(*h.memo())));
    // And the classic file it gives opens the same.
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {out};
    const QString before = h.text();
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.text(), before);
    QVERIFY(!h.form->Protected());
}

void TestProtected::theWindowCannotCloseWhileTheKeyIsDerived()
{
    const QString path = dir_.filePath(QStringLiteral("mientras.age"));
    // The derivation starts only once a close request has come in during it.
    bool closedMeanwhile = true;
    bool shownMeanwhile = true;
    int derivations = 0;
    sigilo::ui::KeyWork work = FastKeys();
    Harness* harness = nullptr;
    work.run = [&](QWidget* window, const std::function<void()>& derive) {
        ++derivations;
        std::binary_semaphore tried(0);
        QTimer::singleShot(0, window, [&] {
            closedMeanwhile = window->close();
            shownMeanwhile = ProtectedShown(*harness);
            tried.release();
        });
        sigilo::ui::RunInBackground(window, [&] {
            tried.acquire();
            derive();
        });
    };
    Harness h(work);
    harness = &h;
    h.type(QStringLiteral("texto"));
    h.dialogs.files = {path};
    h.dialogs.passphrases = {kPassphrase, kPassphrase};
    h.ctrl(Qt::Key_G);
    QCOMPARE(derivations, 1);
    QVERIFY(!closedMeanwhile);
    QVERIFY(!shownMeanwhile); // not protected before the file is
    QVERIFY(h.form->isVisible());
    QVERIFY(h.form->Protected());
    QVERIFY(IsProtectedFile(path));
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "passphrase", "passphrase", "message"}));
}

void TestProtected::aFailedFirstSaveLeavesThePlainDocument()
{
    const QString nowhere = dir_.filePath(QStringLiteral("no-existe/primero.age"));
    const QString path = dir_.filePath(QStringLiteral("primero.age"));
    Harness h;
    h.type(QStringLiteral("texto"));
    h.dialogs.files = {nowhere};
    h.dialogs.passphrases = {kPassphrase, kPassphrase};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "passphrase", "passphrase", "box"}));
    QCOMPARE(h.dialogs.calls.last().caption, QStringLiteral("Sigilo ERROR al guardar"));
    QVERIFY(!QFileInfo::exists(nowhere));
    QVERIFY(!h.form->Protected());
    QVERIFY(!ProtectedShown(h));

    // No passphrase is held: the next protected save asks for one again.
    h.dialogs.calls.clear();
    h.dialogs.files = {path};
    h.dialogs.passphrases = {QStringLiteral("otra"), QStringLiteral("otra")};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "passphrase", "passphrase", "message"}));
    QVERIFY(h.form->Protected());
    QVERIFY(ProtectedShown(h));
    const auto plain = sigilo::protect::UnprotectBytes(ReadBytes(path).toStdString(), "otra");
    QCOMPARE(plain.View(), std::string_view("texto"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::theWindowWritesTheDefaultWorkFactor()
{
    // The real key derivation, as the program runs it.
    const QString path = dir_.filePath(QStringLiteral("por-defecto.age"));
    Harness h(sigilo::ui::KeyWork{});
    h.type(QStringLiteral("texto"));
    h.dialogs.files = {path};
    h.dialogs.passphrases = {kPassphrase, kPassphrase};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "passphrase", "passphrase", "message"}));
    const QList<QByteArray> header = ReadBytes(path).split('\n');
    QVERIFY(header.size() > 2);
    QCOMPARE(header[0], QByteArray("age-encryption.org/v1"));
    QVERIFY2(header[1].startsWith("-> scrypt ") &&
                 header[1].endsWith(' ' + QByteArray::number(sigilo::protect::kDefaultWorkFactor)),
             header[1].constData());
    QCOMPARE(sigilo::protect::UnprotectBytes(ReadBytes(path).toStdString(), kPassphrase.toStdString()).View(),
             std::string_view("texto"));
}

void TestProtected::nothingDroppedDuringAKeyDerivationIsTaken()
{
    const QString path = dir_.filePath(QStringLiteral("abierto.age"));
    const QString other = dir_.filePath(QStringLiteral("soltado.txt"));
    QVERIFY(
        WriteBytes(path, QByteArray::fromStdString(sigilo::protect::ProtectBytes("el secreto", "clave", false, 10))));
    QVERIFY(WriteBytes(other, "lo soltado"));
    // A file and then a text are dropped on the editor while the key is
    // derived; the drops' work is queued and runs meanwhile.
    Harness* harness = nullptr;
    int derivations = 0;
    sigilo::ui::KeyWork work = FastKeys();
    work.run = [&](QWidget* window, const std::function<void()>& derive) {
        ++derivations;
        std::binary_semaphore dropped(0);
        QTimer::singleShot(0, window, [&] {
            QWidget* target = harness->memo()->viewport();
            for (const bool file : {true, false}) {
                QMimeData data;
                if (file)
                    data.setUrls({QUrl::fromLocalFile(other)});
                else
                    data.setText(QStringLiteral("texto soltado"));
                QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &enter);
                QDropEvent drop(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &drop);
            }
            QTimer::singleShot(0, window, [&] { dropped.release(); }); // after the queued open
        });
        sigilo::ui::RunInBackground(window, [&] {
            dropped.acquire();
            derive();
        });
    };
    Harness h(work);
    harness = &h;
    h.dialogs.files = {path};
    h.dialogs.passphrases = {QStringLiteral("clave")};
    h.ctrl(Qt::Key_A);
    h.idle();
    QCOMPARE(derivations, 1);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "passphrase", "message"}));
    QCOMPARE(h.text(), QStringLiteral("el secreto"));
    QVERIFY(h.form->Protected());
    QVERIFY(!h.memo()->isReadOnly());

    // The same while a save derives its key: the text saved is the text kept.
    const QString copy = dir_.filePath(QStringLiteral("copia.age"));
    h.type(QStringLiteral("!"));
    h.dialogs.calls.clear();
    h.dialogs.files = {copy};
    h.ctrl(Qt::Key_G);
    h.idle();
    QCOMPARE(derivations, 2);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "message"}));
    QCOMPARE(h.text(), QStringLiteral("!el secreto"));
    QCOMPARE(sigilo::protect::UnprotectBytes(ReadBytes(copy).toStdString(), "clave").View(),
             std::string_view("!el secreto"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

SIGILO_UI_TEST(TestProtected, "tst_protected");
#include "tst_protected.moc"
