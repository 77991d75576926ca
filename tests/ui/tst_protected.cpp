// Protected documents in the window: saving, reopening, wrong passphrases,
// damaged files, going back to plain text, and age reading what was saved.
#include "tests/support/AgeExpect.h"
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "protect/Age.h"
#include "ui/dialogs/PasswordPrompt.h"
#include "ui/dialogs/QtDialogs.h"
#include "ui/document/Background.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <semaphore>

using sigilo::ui::MsgAnswer;
using sigilo::ui::MsgButtons;
using sigilo::ui::MsgIcon;

namespace {

// Holds characters of two, three and four UTF-8 bytes. The last one is a surrogate pair inside a
// QString, so each conversion of the passphrase is tested.
const QString kPassphrase = QStringLiteral("cigüeña ñandú – 𝄞");

// The check is made on the raw bytes of the file, not on its name.
bool IsProtectedFile(const QString& path) { return sigilo::protect::LooksProtected(ReadBytes(path).toStdString()); }

bool ProtectedShown(const Harness& h)
{
    // The label must be shown and must carry this text; a hidden label with the right text does
    // not count.
    return Part<QLabel>(*h.form, "ProtectedPanel")->isVisible() &&
           Part<QLabel>(*h.form, "ProtectedPanel")->text() == QStringLiteral("Documento protegido");
}

// The widest a widget was painted while it lives.
class PaintWatcher final : public QObject {
public:
    // The filter is installed for the watcher's lifetime and removed in the destructor, so copying
    // is deleted to keep that removal to once.
    explicit PaintWatcher(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintWatcher() override { widget_->removeEventFilter(this); }
    PaintWatcher(const PaintWatcher&) = delete;
    PaintWatcher& operator=(const PaintWatcher&) = delete;
    // Records the width at each paint of the watched widget. It returns false, so the paint still
    // happens.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == widget_ && e->type() == QEvent::Paint)
            widest = std::max(widest, widget_->width());
        return false;
    }
    int widest = 0;

private:
    QWidget* widget_;
};

// Writes past bytes fail (EFBIG) while it lives, for root too; making a
// file, as the check before a save does, still works.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first. Its default action ends the process, so without this a write past
    // the limit would kill the test instead of failing with EFBIG.
    explicit FileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit small = old_;
        // Only the soft limit is lowered; the saved limits come back in the destructor, and the
        // signal handler after them.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
    void (*signal_)(int);
};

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
    void anUnwritableFileIsSaidBeforeAnyQuestion_data();
    void anUnwritableFileIsSaidBeforeAnyQuestion();
    void theWindowWritesTheDefaultWorkFactor();
    void nothingDroppedDuringAKeyDerivationIsTaken();
    void theFilterAndTheNameDisagree_data();
    void theFilterAndTheNameDisagree();
    void thePlainTextQuestionAnswersNoToReturn();
    void aRefusedPassphraseIsAskedAgain_data();
    void aRefusedPassphraseIsAskedAgain();
    void cancellingTheRepeatSaysNothing();
    void thePromptTellsOkOnEmptyFromCancel();
    void anArmoredDocumentIsSavedArmored();
    void aTextThatBeginsLikeAProtectedOneOpensAsText_data();
    void aTextThatBeginsLikeAProtectedOneOpensAsText();
    void aHighWorkFactorIsAskedAboutFirst_data();
    void aHighWorkFactorIsAskedAboutFirst();

private:
    // One folder is shared by every test function and data row, so files from earlier runs remain.
    // This is why some tests remove or rewrite their file first.
    QTemporaryDir dir_;
};

void TestProtected::saveReopenAndSaveAgain()
{
    const QString path = dir_.filePath(QStringLiteral("secreto.age"));
    Harness h;
    h.typeLines({QStringLiteral("Nos vemos el lunes"), QStringLiteral("en la puerta norte: ñ €")});
    const QString typed = h.text();
    QVERIFY(!ProtectedShown(h));

    // The save asks for the passphrase twice, once to enter it and once to repeat it, and ends
    // with the success message.
    h.saveWithPassphrase(path, kPassphrase);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "passphrase", "passphrase", "message"}));
    QVERIFY(IsProtectedFile(path));
    // A word of the plain text must not appear in the saved bytes.
    QVERIFY(!ReadBytes(path).contains("lunes"));
    QVERIFY(h.form->Protected());
    QVERIFY(ProtectedShown(h));

    // Saved again: the passphrase is held, not asked for.
    h.dialogs.calls.clear();
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_G);
    // The second save uses the passphrase already held: no choice and no prompt.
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
    // In order: the unsaved-changes box answered No, the open dialog, the wrong passphrase, its
    // warning box, the right passphrase, and the message.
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
    // The save dialog shows the protected filter already selected for a document that was opened
    // protected.
    QCOMPARE(h.dialogs.fileStates.last().selectedFilter, QStringLiteral("Documento protegido (*.age)"));
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "message"}));
    QVERIFY(IsProtectedFile(copy));
    // Deciphered with the passphrase, the copy must equal the editor's file bytes, so the save
    // wrote this text and no other.
    const auto plain = sigilo::protect::UnprotectBytes(ReadBytes(copy).toStdString(), kPassphrase.toStdString());
    QCOMPARE(QByteArray(plain.View().data(), static_cast<qsizetype>(plain.View().size())),
             QByteArray(sigilo::ui::FileBytes(*h.memo()).c_str()));

    // A cancelled prompt leaves the editor as it was, without a word.
    h.dialogs.calls.clear();
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {path};
    // A null QString is the prompt's cancel.
    h.dialogs.passphrases = {QString()};
    h.type(QStringLiteral("!"));
    const QString edited = h.text();
    h.ctrl(Qt::Key_A);
    // After the cancelled prompt nothing more is asked, and no error is shown.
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
    // The choices and passphrases cover both saves. The first takes "una" and "otra", which
    // differ; the second takes the empty answer.
    h.dialogs.choices = {0, 0}; // with a passphrase, both times
    h.dialogs.passphrases = {QStringLiteral("una"), QStringLiteral("otra"), QString()};
    h.ctrl(Qt::Key_G);
    // The mismatch ends the first save with a box and nothing written.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "passphrase", "passphrase", "box"}));
    QCOMPARE(h.dialogs.calls.last().text,
             QStringLiteral("Las frases de paso no coinciden: el documento no se ha guardado"));
    h.ctrl(Qt::Key_G); // an empty one is a cancel
    QVERIFY(!QFile::exists(path));
    QVERIFY(!h.form->Protected());
    // The document is still marked modified, since neither save wrote it.
    QVERIFY(h.form->Modified());
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::damagedFilesAreRefusedAndTheTextKept()
{
    const std::string plain = "hola\r\nmundo";
    // A good file is made from the plain bytes with work factor 10, then damaged three ways: its
    // last byte cut, one bit flipped 20 bytes from the end, and one byte added.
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
        // The typed text makes the document modified, so Open first asks about saving; No keeps
        // the text in the editor.
        h.dialogs.answers = {MsgAnswer::No};
        h.dialogs.files = {path};
        h.dialogs.passphrases = {QStringLiteral("clave")};
        h.ctrl(Qt::Key_A);
        QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "passphrase", "box"}));
        const auto& box = h.dialogs.calls.last();
        QCOMPARE(box.caption, QStringLiteral("Sigilo ERROR al abrir"));
        QCOMPARE(box.text, QStringLiteral("Sigilo: Hubo un error... No se ha podido cargar\n"
                                          "el documento protegido está dañado o ha sido alterado"));
        // The refused file replaces nothing: the typed text stays, and the document is not
        // protected.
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
    h.saveWithPassphrase(path, kPassphrase);
    QVERIFY(h.form->Protected());

    // The Save dialog now offers the protected filter; choosing another one
    // (here a plain .txt name with "Todos") asks first.
    h.dialogs.calls.clear();
    // Two paths and two answers are queued, but only the first of each is taken here; the rest
    // stay queued.
    h.dialogs.files = {txt, txt};
    h.dialogs.answers = {MsgAnswer::No, MsgAnswer::Yes};
    h.dialogs.filter = QStringLiteral("Texto (*.txt)"); // the user picks the text filter
    h.ctrl(Qt::Key_G);
    // The question comes before any write, and No ends the save.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "box"}));
    QCOMPARE(h.dialogs.calls[1].icon, MsgIcon::Warning);
    QVERIFY(h.dialogs.calls[1].text.contains(QStringLiteral("sin protección")));
    QVERIFY(!QFile::exists(txt));
    QVERIFY(h.form->Protected());
    QCOMPARE(h.dialogs.calls[1].buttons, MsgButtons::YesNoDefaultNo); // Return keeps it protected
    // Answered Yes but the save fails: the document is still protected.
    h.dialogs.files = {txt, txt};
    h.dialogs.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    {
        // A one-byte limit makes the plain write fail after the Yes.
        const FileSizeLimit limit(1);
        h.ctrl(Qt::Key_G);
    }
    // The calls so far: the earlier save and box, then save, Yes box, and the error box at index
    // 4.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "box", "save", "box", "box"}));
    QVERIFY(!QFile::exists(txt));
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
    if (!HaveAgeAndExpect())
        QSKIP("needs the age and expect packages");
    const QString path = dir_.filePath(QStringLiteral("para-age.age"));
    const QString out = dir_.filePath(QStringLiteral("de-age.txt"));
    Harness h;
    h.typeLines({QStringLiteral("línea uno"), QStringLiteral("línea dos")});
    h.saveWithPassphrase(path, kPassphrase);
    QVERIFY(IsProtectedFile(path));

    // The external age tool is run with the passphrase typed into its prompt. A missing result
    // means it could not be run.
    const auto code = AgeDecryptTyping(dir_.path(), kPassphrase, {QStringLiteral("-o"), out, path});
    QVERIFY(code);
    QCOMPARE(*code, 0);
    // age must give back exactly the bytes the editor would write.
    QCOMPARE(ReadBytes(out), QByteArray::fromStdString(sigilo::ui::FileBytes(*h.memo())));
    // And the classic file it gives opens the same.
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {out};
    const QString before = h.text();
    // The unsaved-changes question is answered No; the deciphered file opens as plain text with
    // the same text.
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.text(), before);
    QVERIFY(!h.form->Protected());
}

void TestProtected::theWindowCannotCloseWhileTheKeyIsDerived()
{
    const QString path = dir_.filePath(QStringLiteral("mientras.age"));
    // The derivation goes on only once the window has been closed, resized
    // and typed into while it runs.
    struct Seen {
        bool closed = true;
        bool shownProtected = true;
        QString working;
        QString afterClose;
        bool repainted = false;
        QString text;
    } seen;
    int derivations = 0;
    sigilo::ui::KeyWork work = FastKeys();
    // The Harness needs the work at construction, but the lambda needs the Harness; the pointer is
    // set afterwards and read only when run is called.
    Harness* harness = nullptr;
    work.run = [&](QWidget* window, const std::function<void()>& derive) {
        ++derivations;
        std::binary_semaphore tried(0);
        // Queued on the window's event loop, so the close, resize and typing run while the save
        // waits for its key.
        QTimer::singleShot(0, window, [&] {
            auto* form = harness->form.get();
            seen.working = form->statusBar()->currentMessage();
            seen.closed = window->close();
            seen.afterClose = form->statusBar()->currentMessage();
            seen.shownProtected = ProtectedShown(*harness);
            // A resize is painted at its new size meanwhile.
            QWidget* viewport = harness->memo()->viewport();
            const int width = viewport->width();
            PaintWatcher painted(viewport);
            form->resize(form->width() + 120, form->height() + 60);
            // qWaitFor keeps events flowing until a paint wider than the old width is seen, or
            // until it times out.
            seen.repainted = QTest::qWaitFor([&] { return painted.widest > width; });
            QTest::keyClicks(harness->memo(), QStringLiteral("zz"));
            seen.text = harness->text();
            tried.release();
        });
        // The task waits on the semaphore until the window checks have run, and only then derives
        // the key, so the derivation is still in progress during all of them.
        sigilo::ui::RunInBackground(window, [&] {
            tried.acquire();
            derive();
        });
    };
    Harness h(work);
    harness = &h;
    h.type(QStringLiteral("texto"));
    h.saveWithPassphrase(path, kPassphrase);
    QCOMPARE(derivations, 1);
    QCOMPARE(seen.working, QStringLiteral("Calculando la clave…"));
    QVERIFY(!seen.closed);
    // The close was refused, and the status bar says why.
    QCOMPARE(seen.afterClose, QStringLiteral("Calculando la clave… Podrá cerrar Sigilo en cuanto termine."));
    QVERIFY(!seen.shownProtected); // not protected before the file is
    QVERIFY(seen.repainted);
    QCOMPARE(seen.text, QStringLiteral("texto")); // the keys were not taken
    QVERIFY(h.form->isVisible());
    // The status message is cleared once the save ends.
    QCOMPARE(h.form->statusBar()->currentMessage(), QString());
    QVERIFY(h.form->Protected());
    QVERIFY(IsProtectedFile(path));
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "passphrase", "passphrase", "message"}));
    QCOMPARE(h.text(), QStringLiteral("texto"));
}

void TestProtected::aFailedFirstSaveLeavesThePlainDocument()
{
    const QString path = dir_.filePath(QStringLiteral("primero.age"));
    Harness h;
    h.type(QStringLiteral("texto"));
    h.dialogs.files = {path};
    h.dialogs.choices = {0}; // with a passphrase
    h.dialogs.passphrases = {kPassphrase, kPassphrase};
    {
        // 100 bytes is less than the protected file, so the write fails after both passphrases
        // were given.
        const FileSizeLimit limit(100); // the file is longer than that
        h.ctrl(Qt::Key_G);
    }
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "passphrase", "passphrase", "box"}));
    QCOMPARE(h.dialogs.calls.last().caption, QStringLiteral("Sigilo ERROR al guardar"));
    // No partial file is left at the path.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!h.form->Protected());
    QVERIFY(!ProtectedShown(h));

    // No passphrase is held: the next protected save asks for one again.
    h.dialogs.calls.clear();
    h.dialogs.files = {path};
    h.dialogs.choices = {0}; // with a passphrase
    h.dialogs.passphrases = {QStringLiteral("otra"), QStringLiteral("otra")};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "passphrase", "passphrase", "message"}));
    QVERIFY(h.form->Protected());
    QVERIFY(ProtectedShown(h));
    // The file is readable with the new passphrase, which shows the failed first save held
    // nothing.
    const auto plain = sigilo::protect::UnprotectBytes(ReadBytes(path).toStdString(), "otra");
    QCOMPARE(plain.View(), std::string_view("texto"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::anUnwritableFileIsSaidBeforeAnyQuestion_data()
{
    // The rows cover a missing folder, a path inside a regular file, a name that is a folder, and
    // a text save after a protected one. reason is the part the error box must contain.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("protectedBefore"); // the plain-text question would come first
    QTest::addColumn<QString>("reason");
    const QString missing = dir_.filePath(QStringLiteral("no-existe/nuevo.age"));
    const QString inFile = dir_.filePath(QStringLiteral("un-archivo/nuevo.age"));
    QTest::newRow("missing folder") << missing << false << "No existe el archivo o la carpeta";
    QTest::newRow("inside a file") << inFile << false << "No es una carpeta";
    QTest::newRow("onto a folder") << dir_.filePath(QStringLiteral("carpeta.age")) << false << "es una carpeta";
    QTest::newRow("as text, protected before")
        << dir_.filePath(QStringLiteral("no-existe/texto.txt")) << true << "No existe el archivo o la carpeta";
}

void TestProtected::anUnwritableFileIsSaidBeforeAnyQuestion()
{
    QFETCH(QString, path);
    QFETCH(bool, protectedBefore);
    QFETCH(QString, reason);
    // Both the regular file and the folder are made on every row; writing and mkpath also work
    // when they already exist in the shared folder.
    QVERIFY(WriteBytes(dir_.filePath(QStringLiteral("un-archivo")), "x"));
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("carpeta.age")));
    Harness h;
    h.type(QStringLiteral("texto"));
    if (protectedBefore) {
        h.saveWithPassphrase(dir_.filePath(QStringLiteral("antes.age")), kPassphrase);
        QVERIFY(h.form->Protected());
        h.dialogs.calls.clear();
    }
    h.saveWithPassphrase(path, kPassphrase);
    // The error comes right after the save dialog, before the protection choice, the passphrase or
    // the plain-text question.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "box"}));
    const auto& box = h.dialogs.calls.last();
    QCOMPARE(box.caption, QStringLiteral("Sigilo ERROR al guardar"));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    // saveWithPassphrase queued two passphrases, and both are still queued, so neither was asked
    // for.
    QCOMPARE(h.dialogs.passphrases.size(), 2); // none asked
    QCOMPARE(h.form->Protected(), protectedBefore);
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::theWindowWritesTheDefaultWorkFactor()
{
    // The real key derivation, as the program runs it.
    const QString path = dir_.filePath(QStringLiteral("por-defecto.age"));
    // A default KeyWork runs the real derivation instead of FastKeys.
    Harness h(sigilo::ui::KeyWork{});
    h.type(QStringLiteral("texto"));
    h.saveWithPassphrase(path, kPassphrase);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "passphrase", "passphrase", "message"}));
    // The header's first line is the age version line, and the second is the scrypt stanza ending
    // in the work factor.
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
            // A file URL is dropped first, then plain text, each as a drag enter followed by a
            // drop at the editor's centre.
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
            // Posted after the drops, so the semaphore is released only once their queued work has
            // run; then the derivation goes on.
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
    // Neither the dropped file nor the dropped text is taken: the editor holds the document
    // opened.
    QCOMPARE(h.text(), QStringLiteral("el secreto"));
    QVERIFY(h.form->Protected());
    QVERIFY(!h.memo()->isReadOnly());

    // The same while a save derives its key: the text saved is the text kept.
    const QString copy = dir_.filePath(QStringLiteral("copia.age"));
    // The cursor is at the start after opening, so "!" goes before the text.
    h.type(QStringLiteral("!"));
    h.dialogs.calls.clear();
    h.dialogs.files = {copy};
    h.ctrl(Qt::Key_G);
    h.idle();
    QCOMPARE(derivations, 2);
    // The held passphrase is used, so no prompt is shown; the second derivation belongs to this
    // save.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "message"}));
    QCOMPARE(h.text(), QStringLiteral("!el secreto"));
    // The saved file holds the text as it was when the save began, with no dropped content.
    QCOMPARE(sigilo::protect::UnprotectBytes(ReadBytes(copy).toStdString(), "clave").View(),
             std::string_view("!el secreto"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::theFilterAndTheNameDisagree_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name");
    // yes or no answers the mismatch question, and an empty value means no question is expected.
    // protectedFile says whether the file must end up protected.
    QTest::addColumn<QString>("answer"); // yes, no; empty: not asked
    QTest::addColumn<bool>("protectedFile");
    const QString text = QStringLiteral("Texto (*.txt)");
    const QString age = QStringLiteral("Documento protegido (*.age)");
    const QString all = QStringLiteral("Todos (*)");
    // The question asks whether to save protected, so Yes protects whichever side named .age.
    QTest::newRow("protected filter, .txt name, yes") << age << "a.txt"
                                                      << "yes" << true;
    QTest::newRow("protected filter, .txt name, no") << age << "b.txt"
                                                     << "no" << false;
    QTest::newRow("text filter, .age name, yes") << text << "c.age"
                                                 << "yes" << true;
    QTest::newRow("text filter, .age name, no") << text << "d.age"
                                                << "no" << false;
    QTest::newRow("protected filter, other name") << age << "e.md"
                                                  << "" << true;
    QTest::newRow("all files, .age name") << all << "f.age"
                                          << "" << true;
    QTest::newRow("all files, .txt name") << all << "g.txt"
                                          << "" << false;
}

void TestProtected::theFilterAndTheNameDisagree()
{
    QFETCH(QString, filter);
    QFETCH(QString, name);
    QFETCH(QString, answer);
    QFETCH(bool, protectedFile);
    const QString path = dir_.filePath(name);
    Harness h;
    h.type(QStringLiteral("texto"));
    h.dialogs.files = {path};
    h.dialogs.filter = filter;
    if (!answer.isEmpty())
        h.dialogs.answers = {answer == QLatin1String("yes") ? MsgAnswer::Yes : MsgAnswer::No};
    if (protectedFile) {
        h.dialogs.choices = {0}; // with a passphrase
        h.dialogs.passphrases = {kPassphrase, kPassphrase};
    }
    h.ctrl(Qt::Key_G);
    // The expected calls are built up: save, the question if any, the passphrase steps if
    // protected, then the message.
    QStringList asked{"save"};
    if (!answer.isEmpty())
        asked << "box";
    if (protectedFile)
        asked << "choice"
              << "passphrase"
              << "passphrase";
    asked << "message";
    QCOMPARE(h.dialogs.Kinds(), asked);
    if (!answer.isEmpty()) {
        const auto& box = h.dialogs.calls[1];
        // The box quotes the name's own ending and the chosen filter.
        const QString ending = name.endsWith(QLatin1String(".age")) ? QStringLiteral(".age") : QStringLiteral(".txt");
        QCOMPARE(box.text, QStringLiteral("El nombre «%1» termina en %2, pero el tipo elegido es «%3». ¿Quiere "
                                          "guardarlo como documento protegido?")
                               .arg(name, ending, filter));
        QCOMPARE(box.buttons, MsgButtons::YesNo);
        QCOMPARE(box.icon, MsgIcon::Warning);
    }
    QCOMPARE(IsProtectedFile(path), protectedFile);
    QCOMPARE(h.form->Protected(), protectedFile);
    // A plain save writes the typed text as it is.
    if (!protectedFile)
        QCOMPARE(ReadBytes(path), QByteArray("texto"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::thePlainTextQuestionAnswersNoToReturn()
{
    // The real box, answered by keys: Return is its default, No.
    for (const auto& [buttons, answer] :
         {std::pair{MsgButtons::YesNoDefaultNo, MsgAnswer::No}, std::pair{MsgButtons::YesNo, MsgAnswer::Yes}}) {
        bool pressed = false;
        // Once the modal box is up, Return is pressed in it; pressed records that the timer found
        // a box.
        QTimer::singleShot(0, [&pressed] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                QTest::keyClick(box, Qt::Key_Return);
                pressed = true;
            }
        });
        sigilo::ui::QtDialogs dialogs;
        // Return takes the default button: No for YesNoDefaultNo, Yes for plain YesNo.
        QCOMPARE(dialogs.MessageBox(nullptr, QStringLiteral("Sigilo Confirmación"), QStringLiteral("¿Seguro?"),
                                    MsgIcon::Warning, buttons),
                 answer);
        QVERIFY(pressed);
    }
}

void TestProtected::aRefusedPassphraseIsAskedAgain_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("said");
    QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("La frase de paso no puede estar vacía");
    // 4098 UTF-8 bytes in 1366 characters: more than sigilo-cli takes.
    QTest::newRow("over 4096 bytes") << QString(1366, QChar(0x20AC))
                                     << QStringLiteral("La frase de paso tiene más de 4096 bytes");
}

void TestProtected::aRefusedPassphraseIsAskedAgain()
{
    QFETCH(QString, refused);
    QFETCH(QString, said);
    const QString path = dir_.filePath(QStringLiteral("rechazada.age"));
    // Both data rows use this name in the shared folder, so an earlier file is removed first.
    QFile::remove(path);
    Harness h;
    h.type(QStringLiteral("texto"));
    h.dialogs.files = {path};
    h.dialogs.choices = {0};                                     // with a passphrase
    // The refused passphrase is answered first; the two good ones that follow complete the save.
    h.dialogs.passphrases = {refused, kPassphrase, kPassphrase}; // OK on the refused one first
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(),
             (QStringList{"save", "choice", "passphrase", "box", "passphrase", "passphrase", "message"}));
    QCOMPARE(h.dialogs.calls[3].text, said);
    QCOMPARE(h.dialogs.calls[3].icon, MsgIcon::Warning);
    // After the refusal the first prompt is shown again, not the repeat prompt.
    QCOMPARE(h.dialogs.calls[4].text, h.dialogs.calls[2].text);
    QVERIFY(IsProtectedFile(path));

    // Opening: the same, then the document.
    h.dialogs.calls.clear();
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {path};
    h.dialogs.passphrases = {refused, kPassphrase};
    h.ctrl(Qt::Key_A);
    // Opening refuses the same passphrase with the same box, then takes the right one.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "passphrase", "box", "passphrase", "message"}));
    QCOMPARE(h.dialogs.calls[3].text, said);
    QCOMPARE(h.text(), QStringLiteral("texto"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::cancellingTheRepeatSaysNothing()
{
    const QString path = dir_.filePath(QStringLiteral("cancelada.age"));
    Harness h;
    h.type(QStringLiteral("texto"));
    h.dialogs.files = {path};
    h.dialogs.choices = {0};                          // with a passphrase
    h.dialogs.passphrases = {kPassphrase, QString()}; // Cancel at "Repita la frase de paso"
    h.ctrl(Qt::Key_G);
    // Cancelling the repeat ends the save after the second prompt, with no box.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "passphrase", "passphrase"}));
    QCOMPARE(h.dialogs.calls.last().text, QStringLiteral("Repita la frase de paso"));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!h.form->Protected());
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::thePromptTellsOkOnEmptyFromCancel()
{
    // The real prompt: Return on an empty field is OK, Escape is Cancel.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        bool pressed = false;
        // Once the real prompt is modal, the key is pressed in its field while the field is still
        // empty.
        QTimer::singleShot(0, [&pressed, key] {
            if (auto* prompt = qobject_cast<sigilo::ui::PasswordPrompt*>(QApplication::activeModalWidget())) {
                QTest::keyClick(prompt->Field(), key);
                pressed = true;
            }
        });
        sigilo::ui::QtDialogs dialogs;
        const QString typed =
            dialogs.InputPassphrase(nullptr, QStringLiteral("Documento protegido"), QStringLiteral("Escriba"));
        QVERIFY(pressed);
        QVERIFY(typed.isEmpty());
        // Both give an empty string. Only Escape gives a null one, which is how a cancel is told
        // from OK on an empty field.
        QCOMPARE(typed.isNull(), key == Qt::Key_Escape);
    }
}

void TestProtected::anArmoredDocumentIsSavedArmored()
{
    const QString armored = dir_.filePath(QStringLiteral("armadura.age"));
    const QString again = dir_.filePath(QStringLiteral("otra-vez.age"));
    QVERIFY(WriteBytes(
        armored, QByteArray::fromStdString(sigilo::protect::ProtectBytes("en texto\r\narmado", "clave", true, 10))));
    const QByteArray begin("-----BEGIN AGE ENCRYPTED FILE-----");
    QVERIFY(ReadBytes(armored).startsWith(begin));
    Harness h;
    h.dialogs.files = {armored, again};
    h.dialogs.passphrases = {QStringLiteral("clave")};
    h.ctrl(Qt::Key_A);
    // The editor shows "\n" where the file had "\r\n".
    QCOMPARE(h.text(), QStringLiteral("en texto\narmado"));
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "passphrase", "message", "save", "message"}));
    QVERIFY(ReadBytes(again).startsWith(begin));
    // The file saved again is armored too, and its deciphered bytes keep the "\r\n".
    QCOMPARE(sigilo::protect::UnprotectBytes(ReadBytes(again).toStdString(), "clave").View(),
             std::string_view("en texto\r\narmado"));

    // A binary one stays binary.
    const QString binary = dir_.filePath(QStringLiteral("binario.age"));
    const QString copy = dir_.filePath(QStringLiteral("copia-binaria.age"));
    QVERIFY(
        WriteBytes(binary, QByteArray::fromStdString(sigilo::protect::ProtectBytes("binario", "clave", false, 10))));
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {binary, copy};
    h.dialogs.passphrases = {QStringLiteral("clave")};
    h.ctrl(Qt::Key_A);
    h.ctrl(Qt::Key_G);
    // A binary source is saved in binary form, starting with the version line.
    QVERIFY(ReadBytes(copy).startsWith("age-encryption.org/v1\n"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::aTextThatBeginsLikeAProtectedOneOpensAsText_data()
{
    QTest::addColumn<QByteArray>("file");
    // Each row starts like a protected file but is not a whole one, so it must open as text, with
    // no passphrase asked.
    QTest::newRow("the armor's first line") << QByteArray("-----BEGIN AGE ENCRYPTED FILE-----\r\nno es age\r\n");
    QTest::newRow("a whole armor of text")
        << QByteArray("-----BEGIN AGE ENCRYPTED FILE-----\r\nhola\r\n-----END AGE ENCRYPTED FILE-----\r\n");
    QTest::newRow("the version line") << QByteArray("age-encryption.org/v1\r\nsigue el texto");
    QTest::newRow("the first lines of a header")
        << QByteArray("age-encryption.org/v1\n-> scrypt c2FsdHNhbHRzYWx0c2FsdA 10\n");
    // A header with its MAC line, cut there: not a document.
    const std::string real = sigilo::protect::ProtectBytes("x", "clave", false, 10);
    // The real header is cut at the line starting with "---", so everything before it is kept,
    // with its closing newline.
    QTest::newRow("a header without its MAC") << QByteArray::fromStdString(real.substr(0, real.find("\n---")) + "\n");
}

void TestProtected::aTextThatBeginsLikeAProtectedOneOpensAsText()
{
    QFETCH(QByteArray, file);
    const QString path = dir_.filePath(QStringLiteral("parece.txt"));
    QVERIFY(WriteBytes(path, file));
    Harness h;
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "message"}));
    QCOMPARE(h.text(), sigilo::ui::TextFromFile(file.toStdString()));
    QVERIFY(!h.form->Protected());
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestProtected::aHighWorkFactorIsAskedAboutFirst_data()
{
    // Headers that say a factor their file was not written with: a derivation
    // at 2^19 follows a Yes, and its key does not open the stanza.
    QTest::addColumn<int>("workFactor");
    QTest::addColumn<QString>("answer"); // yes, no; empty: not asked
    QTest::addColumn<QString>("cost");   // what the question says of it
    QTest::addColumn<QStringList>("then");
    QTest::newRow("19, go on")
        << 19 << "yes"
        << "alrededor de un segundo en un ordenador actual, más en uno lento u ocupado, y 512 MiB"
        << QStringList{"passphrase", "box", "passphrase"};
    QTest::newRow("22, stopped") << 22 << "no"
                                 << "unos 8 segundos en un ordenador actual, más en uno lento u ocupado, y 4 GiB"
                                 << QStringList{};
    QTest::newRow("23, refused before anything is asked") << 23 << ""
                                                          << "" << QStringList{"box"};
    QTest::newRow("10, not asked") << 10 << ""
                                   << "" << QStringList{"passphrase", "message"};
}

void TestProtected::aHighWorkFactorIsAskedAboutFirst()
{
    QFETCH(int, workFactor);
    QFETCH(QString, answer);
    QFETCH(QString, cost);
    QFETCH(QStringList, then);
    std::string file = sigilo::protect::ProtectBytes("caro", "clave", false, 10);
    if (workFactor != 10) {
        // The header's " 10\n" is replaced by the new factor. substr(0, at + 1) keeps the space
        // and substr(at + 3) starts at the "\n", so 19 gives " 19\n". The factor is changed, but
        // the stanza was made with 10.
        const std::size_t at = file.find(" 10\n");
        QVERIFY(at != std::string::npos);
        file = file.substr(0, at + 1) + std::to_string(workFactor) + file.substr(at + 3);
    }
    QCOMPARE(sigilo::protect::WorkFactorOf(file), workFactor);
    const QString path = dir_.filePath(QStringLiteral("caro.age"));
    QVERIFY(WriteBytes(path, QByteArray::fromStdString(file)));
    Harness h;
    h.type(QStringLiteral("antes"));
    // The typed text makes Open ask about saving first; that No comes before any work-factor
    // answer.
    h.dialogs.answers = {MsgAnswer::No}; // not saved first
    if (!answer.isEmpty())
        h.dialogs.answers.append(answer == QLatin1String("yes") ? MsgAnswer::Yes : MsgAnswer::No);
    h.dialogs.files = {path};
    // The first passphrase is the right one, but the key from the stated factor does not open the
    // stanza. Row 19 then shows a box and asks again, and the second prompt is cancelled.
    h.dialogs.passphrases = {QStringLiteral("clave"), QString()}; // the second one cancelled
    h.ctrl(Qt::Key_A);
    QStringList asked{"box", "open"};
    if (!answer.isEmpty())
        asked << "box";
    QCOMPARE(h.dialogs.Kinds(), asked + then);
    if (!answer.isEmpty()) {
        const auto& q = h.dialogs.calls[2];
        QCOMPARE(q.text, QStringLiteral("Este documento pide calcular su clave con un factor de trabajo de 2^%1, "
                                        "mayor que el habitual (2^18): llevará %2 de memoria. ¿Quiere abrirlo?")
                             .arg(workFactor)
                             .arg(cost));
        QCOMPARE(q.buttons, MsgButtons::YesNoDefaultNo);
        QCOMPARE(q.icon, MsgIcon::Warning);
    }
    // A factor over kMaxWorkFactor is refused with an open error, before any question or
    // passphrase.
    if (workFactor > sigilo::protect::kMaxWorkFactor)
        QCOMPARE(h.dialogs.calls.last().caption, QStringLiteral("Sigilo ERROR al abrir"));
    // Only a row that ends in the success message opened; the others keep "antes" and are not
    // protected.
    const bool opened = then.contains(QStringLiteral("message"));
    QCOMPARE(h.text(), opened ? QStringLiteral("caro") : QStringLiteral("antes"));
    QCOMPARE(h.form->Protected(), opened);
    QCOMPARE(h.dialogs.unexpected, 0);
}

SIGILO_UI_TEST(TestProtected, "tst_protected");
#include "tst_protected.moc"
