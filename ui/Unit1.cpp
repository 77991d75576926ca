/*
 * Implements TForm1, the program's main window. It holds the text editor, control bar, pages,
 * status bar and menu, and wires in the protected document, session keys, document lock, idle
 * watch and desktop lock signals. Nearly every command first returns when Busy() is true; failures
 * pass through Guarded, which turns any exception into an error box built from kErrorCaption and
 * kErrorText. Opening goes LoadDocumentFile, then FProtection.Open, ReadShape, TextFromFile, the
 * editor, and saving goes FileBytes, then FProtection.SaveTo. FModified marks unsaved edits and
 * drives AskToSave for new, open, close and session end, while FSilent keeps edits made by the
 * program from setting it.
 */
#include "ui/Unit1.h"

#include "SigiloBuild.h"
#include "document/Failure.h"
#include "document/Utf8.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/dialogs/QtDialogs.h"
#include "ui/document/DocumentFile.h"
#include "ui/document/MemoryNotice.h"
#include "ui/editor/EditorFind.h"
#include "ui/editor/EditorMemo.h"
#include "ui/editor/EditorText.h"
#include "ui/editor/GoToLine.h"
#include "ui/lock/DocumentLock.h"
#include "ui/lock/LockPanel.h"
#include "ui/lock/LockSignals.h"
#include "ui/lock/SecretCopies.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSessionManager>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolTip>

namespace sigilo::ui {
namespace {

const QString kErrorCaption = QStringLiteral("Sigilo ERROR al ");
const QString kErrorText = QStringLiteral("Sigilo: Hubo un error... No se ha podido ");
const QString kWorking = QStringLiteral("Calculando la clave…");
const QString kUtf8Hint = QStringLiteral("Parece texto UTF-8: Archivo > Abrir como UTF-8");

QString FromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

// When no Dialogs is given, the window creates and owns a QtDialogs, and FDialogs points at
// whichever one is used. The password, keys and protection members are all built on that same
// instance.
TForm1::TForm1(Dialogs* dialogs, QWidget* parent, KeyWork work)
    : QMainWindow(parent), FOwnDialogs(dialogs ? nullptr : std::make_unique<QtDialogs>()),
      FDialogs(dialogs ? dialogs : FOwnDialogs.get()), FPassword(FCipher, *FDialogs), FKeys(*FDialogs, this, work),
      FProtection(*FDialogs, this, std::move(work)), FontDialog1(QStringLiteral("MS Sans Serif"), 8)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Sigilo v" SIGILO_VERSION));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setGeometry(201, 127, 772, 607);

    // The widgets are created before FLock, because DocumentLock::Window takes Memo1 and
    // LockPanel1.
    CreateControlBar();
    CreateEditor();
    CreatePages();
    CreateStatusBar();
    CreateMenu();
    FLock = std::make_unique<DocumentLock>(FProtection, FGate,
                                           DocumentLock::Window{Memo1, LockPanel1,
                                                                [this](bool locked) { ShowLocked(locked); },
                                                                [this](const std::function<void()>& change) {
                                                                    // While the lock changes the editor, FSilent is true
                                                                    // so Memo1Change does not mark the document
                                                                    // modified. The rollback restores FSilent even if
                                                                    // change throws.
                                                                    const QScopedValueRollback silent(FSilent, true);
                                                                    change();
                                                                },
                                                                &FShape});
    // Queued, so the drop handler returns before the document is opened.
    connect(LockPanel1, &LockPanel::FileDropped, this, &TForm1::OpenDropped, Qt::QueuedConnection);
    // After ten minutes idle, IdleWatch emits Idle, which locks the document.
    WatchIdle(std::chrono::minutes(10));
    // The desktop locking, the session idle, the machine going to sleep.
    FSignals = new LockSignals(this);
    connect(FSignals, &LockSignals::LockAsked, this, &TForm1::LockDocument);

    Memo1->setFocus(); // ready to type
    // The user is asked about unsaved work only if the session manager allows interaction. The
    // manager is released after that chance to ask, and the session is cancelled when the document
    // may not be lost.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        const auto command = FLock->Command();
        const bool mayAsk = manager.allowsInteraction();
        const bool mayEnd = SessionEnding(mayAsk);
        if (mayAsk)
            manager.release();
        if (!mayEnd)
            manager.cancel();
    });
    // The open dialog offers the same three filters as the save dialog.
    SaveDialog1.filters = {TextFilter(), ProtectedDocument::kFilter, AnyFileFilter()};
    OpenDialog1.filters = SaveDialog1.filters;
    connect(&FProtection, &ProtectedDocument::Changed, this, &TForm1::ProtectionChanged);
    connect(&FProtection, &ProtectedDocument::Working, this, &TForm1::KeyWorking);
    FMemoryNotice = new MemoryNotice(this);
    connect(FMemoryNotice, &MemoryNotice::Said, this, [this](const QString& text) { statusBar()->showMessage(text); });
    // Protection uses the session keys.
    FProtection.UseKeys(&FKeys);
    connect(&FKeys, &SessionKeys::Working, this, &TForm1::KeyWorking);
}

TForm1::~TForm1() = default;

void TForm1::Memo1Change()
{
    // Text set by the program, with FSilent true, is not a user edit and leaves FModified alone.
    if (FSilent)
        return;
    FModified = true;
    if (statusBar()->currentMessage() == kUtf8Hint)
        statusBar()->clearMessage(); // it was of the file as opened, and hid the line count
    Button4->setEnabled(true);
    // The count skips a final empty line, so "a\nb\n" shows 2.
    StatusPanel[2]->setText(QStringLiteral("Número de Lineas: %1").arg(EditorLineCount(*Memo1)));
}

void TForm1::Memo1Refused(char32_t character)
{
    QToolTip::showText(Memo1->mapToGlobal(Memo1->cursorRect().bottomLeft()), RefusedNote(character, FShape.encoding),
                       Memo1);
}

void TForm1::ShowError(const QString& captionWhat, const QString& textWhat, const QString& reason)
{
    QString text = kErrorText + textWhat;
    // The reason goes on a second line only when there is one; a cause that could not be read
    // leaves a single line.
    if (!reason.isEmpty())
        text += u'\n' + reason;
    FDialogs->MessageBox(this, kErrorCaption + captionWhat, text, MsgIcon::Error, MsgButtons::Ok);
}

// Catches any exception thrown by command and shows what failed. It returns false in that case, so
// callers skip what follows the command.
bool TForm1::Guarded(const QString& captionWhat, const QString& textWhat, const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (...) {
        QString reason;
        try {
            reason = FromUtf8(CurrentFailureCause());
        } catch (const std::bad_alloc&) {
            // Not even the reason fits; the box still says what failed.
        }
        ShowError(captionWhat, textWhat, reason);
        return false;
    }
}

bool TForm1::SaveDocument(const FileShape& shape, const QString& title)
{
    if (Busy())
        return false;
    SaveDialog1.title = title;
    if (!FDialogs->SaveFile(this, SaveDialog1))
        return false;
    const QString save = QStringLiteral("guardar");
    bool saved = false;
    // The save counts only if nothing was thrown and SaveTo returned true. Either failure leaves
    // FShape and the buttons as they were.
    if (!Guarded(
            save, save,
            [&] { saved = FProtection.SaveTo(SaveDialog1, [&] { return WipedBytes(FileBytes(*Memo1, shape)); }); }) ||
        !saved)
        return false;
    // The document now has the shape it was saved in.
    ShapeChanged(shape);
    FDialogs->ShowMessage(this, QStringLiteral("Sigilo: Mensaje Guardado"));
    Button3->setEnabled(true);
    Button4->setEnabled(true);
    return true;
}

void TForm1::OpenChosen(Encoding encoding, const QString& title)
{
    if (Busy())
        return;
    OpenDialog1.title = title;
    // The user is asked about unsaved work before the file dialog opens; declining either one
    // stops the command.
    if (!MayReplaceDocument() || !FDialogs->OpenFile(this, OpenDialog1))
        return;
    OpenDocument(OpenDialog1.fileName, encoding);
}

void TForm1::ShapeChanged(const FileShape& shape)
{
    // The UTF-8 hint no longer applies once the document is in UTF-8.
    if (shape.encoding == Encoding::Utf8 && statusBar()->currentMessage() == kUtf8Hint)
        statusBar()->clearMessage();
    FShape = shape;
    Memo1->SetEncoding(shape.encoding);
    EncodingPanel->setText(FromUtf8(EncodingName(shape.encoding)));
}

bool TForm1::MayReplaceDocument()
{
    // An unmodified document never asks. Otherwise only a Stop answer, meaning cancelled, closed
    // or a failed save, keeps the current document.
    return !FModified ||
           AskToSave(QStringLiteral("¿Quiere guardar el documento actual antes de abrir otro? El actual se "
                                    "perderá si no se ha guardado")) != SaveChoice::Stop;
}

void TForm1::OpenDropped(const QString& path)
{
    const auto command = FLock->Command();
    if (Busy())
        return; // a drop during a key derivation is not taken
    if (!MayReplaceDocument())
        return;
    OpenDialog1.fileName = path;
    OpenDocument(path);
}

void TForm1::OpenDocument(const QString& path, Encoding encoding)
{
    if (Busy())
        return;
    // The error box reads "cargar" where its caption reads "abrir".
    bool stopped = false;
    // Open returning nothing ends the command quietly: no error box and no loaded message.
    bool hint = false;
    const bool opened = Guarded(QStringLiteral("abrir"), QStringLiteral("cargar"), [&] {
        const QByteArray bytes = LoadDocumentFile(path);
        std::optional<ProtectedDocument::Opened> file =
            FProtection.Open(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!file) {
            stopped = true;
            return;
        }
        // Bytes that are not of the encoding are refused here, the editor as it was.
        const FileShape shape = ReadShape(file->bytes, encoding, path.toStdString());
        const QString text = TextFromFile(file->bytes, shape);
        // Protected() still describes the document being replaced, because Adopt comes later.
        if (Protected())
            Find1->Forget();
        // The editor is rewritten only when the text differs, so reopening the same text keeps its
        // undo history.
        if (text != ReadEditorContent(*Memo1).text)
            SetEditorText(*Memo1, text);
        else if (shape.encoding != FShape.encoding)
            Memo1->document()->clearUndoRedoStacks(); // its steps may hold what the new encoding does not
        FProtection.Adopt(std::move(file->state));
        ShapeChanged(shape);
        // The hint is shown only for a Windows-1252 open of bytes that look like UTF-8.
        hint = encoding == Encoding::Windows1252 && utf8::LooksLikeUtf8(file->bytes);
    });
    // After a failure or a quiet stop, the buttons and status bar keep their state.
    if (!opened || stopped)
        return;
    if (hint)
        statusBar()->showMessage(kUtf8Hint);
    else if (statusBar()->currentMessage() == kUtf8Hint)
        statusBar()->clearMessage();
    FDialogs->ShowMessage(this, QStringLiteral("Sigilo: Mensaje Cargado"));
    Button3->setEnabled(true);
    Button4->setEnabled(true);
}

void TForm1::Button4Click() { RunCipher(RunKind::Encrypt); }

void TForm1::Button3Click() { RunCipher(RunKind::Decrypt); }

void TForm1::RunCipher(RunKind kind)
{
    if (Busy())
        return;
    // FRunning is true for the whole run and restored on every exit, a thrown exception included.
    const QScopedValueRollback running(FRunning, true);
    // The focused widget is remembered so it can get focus back once form2 is gone.
    QWidget* focus = QApplication::focusWidget();
    auto* form2 = new TForm2(this, kind);
    form2->show();
    const bool encrypt = kind == RunKind::Encrypt;
    const bool mayEncrypt = Button4->isEnabled();
    const bool mayDecrypt = Button3->isEnabled();
    // During an encryption, Encrypt is disabled and Decrypt enabled, and the reverse for a
    // decryption. On success the buttons stay that way.
    Button4->setEnabled(!encrypt);
    Button3->setEnabled(encrypt);

    const QString what = encrypt ? QStringLiteral("encriptar") : QStringLiteral("desencriptar");
    if (!Guarded(what, what, [&] {
            // The store is built inside Guarded, so a failure while reading the editor is reported
            // like any other.
            MemoLineStore store(*Memo1);
            RunDocument(kind, FCipher, store, *form2);
        })) {
        // Refused, or failed: no line changed.
        Button4->setEnabled(mayEncrypt);
        Button3->setEnabled(mayDecrypt);
    }
    form2->hide();
    delete form2;
    activateWindow();
    if (focus)
        focus->setFocus();
}

void TForm1::Button6Click()
{
    // A false Toggle means nothing changed, so the button and status texts are left alone.
    if (Busy() || !FPassword.Toggle(this))
        return;
    Button6->setText(FPassword.CommandText());
    StatusPanel[1]->setText(FPassword.StatusText());
}

void TForm1::KeyWorking(bool working)
{
    // Nothing reaches the editor meanwhile, a drop of text included.
    Memo1->setReadOnly(working);
    if (working)
        statusBar()->showMessage(kWorking);
    else
        statusBar()->clearMessage();
    // The memory notice is told when key work starts and stops.
    FMemoryNotice->SetBusy(working);
}

void TForm1::ProtectionChanged()
{
    ProtectedPanel->setText(FProtection.StatusText());
    ProtectedPanel->setToolTip(FProtection.StatusTip());
    ProtectedPanel->setVisible(Protected());
    Bloquear1->setEnabled(FProtection.Lockable());
    FSignals->HoldSleep(FProtection.Lockable()); // sleep waits for the lock
    // Copy marks are given only for a protected document; any other gets an empty list.
    Memo1->SetCopyMarks(Protected() ? SecretCopyMarks() : QList<std::pair<QString, QByteArray>>{});
    FProtection.OfferIn(SaveDialog1);
}

TForm1::SaveChoice TForm1::AskToSave(const QString& text)
{
    const MsgAnswer answer = FDialogs->MessageBox(this, ConfirmCaption(), text, MsgIcon::Warning, MsgButtons::YesNo);
    if (FLock->Pending())
        return SaveChoice::Stop; // the box was shut by a lock, not answered
    switch (answer) {
    case MsgAnswer::No: return SaveChoice::NotSaved;
    // Yes saves through Button1Click, and a save that fails or is cancelled turns into Stop.
    case MsgAnswer::Yes: return Button1Click() ? SaveChoice::Saved : SaveChoice::Stop;
    default: return SaveChoice::Stop; // closed unanswered
    }
}

void TForm1::Nuevo1Click()
{
    if (Busy())
        return;
    // New asks even for an unmodified document, as designed; only an answered
    // Yes that saved clears Modified.
    const SaveChoice choice = AskToSave(QStringLiteral(
        "¿Quiere guardar el documento actual antes de crear uno nuevo? El actual se perderá si no se ha guardado"));
    // Stop leaves the document, its protection and FModified untouched.
    if (choice == SaveChoice::Stop)
        return;
    {
        // The editor is cleared silently, so clearing alone does not set FModified.
        const QScopedValueRollback silent(FSilent, true);
        Memo1->clear();
    }
    if (Protected())
        Find1->Forget(); // a protected document's search goes with it
    FProtection.Forget();
    // A default FileShape, whose encoding the editor and encoding panel take.
    ShapeChanged({});
    if (statusBar()->currentMessage() == kUtf8Hint)
        statusBar()->clearMessage();
    if (choice == SaveChoice::Saved)
        FModified = false;
}

void TForm1::Salir2Click() { close(); }

bool TForm1::SessionEnding(bool mayAsk)
{
    // An unmodified document lets the session end without asking.
    if (!FModified)
        return true;
    // Unable to ask, a modified document stops the log out rather than be lost.
    return mayAsk && FormCloseQuery();
}

bool TForm1::FormCloseQuery()
{
    // Close is refused while Busy(), whatever the document's state.
    if (Busy())
        return false;
    if (!FModified)
        return true;
    return AskToSave(QStringLiteral(
               "¿Quiere guardar el documento actual antes de cerrar? El actual se perderá si no se ha guardado")) !=
           SaveChoice::Stop;
}

void TForm1::closeEvent(QCloseEvent* e)
{
    const auto command = FLock->Command();
    // Closing during key work is refused with a note, and the window stays open.
    if (FProtection.Busy() || FKeys.Busy()) {
        statusBar()->showMessage(kWorking + QStringLiteral(" Podrá cerrar Sigilo en cuanto termine."));
        e->ignore();
        return;
    }
    // Before the window accepts closing, the search, the protected state and the session keys are
    // all dropped.
    if (FormCloseQuery()) {
        Find1->Forget();
        FProtection.Forget();
        FKeys.Wipe();
        e->accept();
    } else {
        e->ignore();
    }
}

void TForm1::Deshacer1Click()
{
    if (Busy())
        return;
    // One step, as in a plain edit control: a second undo undoes the undo.
    if (Memo1->document()->isRedoAvailable())
        Memo1->redo();
    else
        Memo1->undo();
}

void TForm1::Fuente1Click()
{
    if (Busy())
        return;
    if (!FDialogs->ChooseFont(this, FontDialog1, FFontColor))
        return;
    // The chosen font is applied first, then the palette's text colour is set to FFontColor.
    Memo1->setFont(FontDialog1);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Text, FFontColor);
    Memo1->setPalette(palette);
}

void TForm1::Buscar1Click() { Find1->ShowFind(); }

void TForm1::BuscarSiguiente1Click() { Find1->Next(); }

void TForm1::BuscarAnterior1Click() { Find1->Previous(); }

void TForm1::Reemplazar1Click()
{
    // Only Replace checks Busy(); Find, Next and Previous run regardless.
    if (!Busy())
        Find1->ShowReplace();
}

void TForm1::IrALinea1Click() { GoToLine(*Memo1, *FDialogs, this); }

void TForm1::Acercade1Click()
{
    FDialogs->ShowMessage(
        this, QStringLiteral("Sigilo versión " SIGILO_VERSION " por " SIGILO_AUTHOR "\nMás en " SIGILO_WEB));
}

void TForm1::LockDocument() { FLock->Request(); }

// Any previous watch is deleted, so only one IdleWatch emits Idle into LockDocument.
void TForm1::WatchIdle(std::chrono::milliseconds spell, BootClock clock, std::chrono::milliseconds lookEvery)
{
    delete FIdle;
    FIdle = new IdleWatch(std::move(clock), lookEvery, this);
    FIdle->setObjectName(QStringLiteral("IdleWatch"));
    connect(FIdle, &IdleWatch::Idle, this, &TForm1::LockDocument);
    FIdle->SetSpell(spell);
}

void TForm1::ShowLocked(bool locked)
{
    // The pages show index 1 while locked and index 0 otherwise, and every action in FLockedOut is
    // disabled while locked.
    Pages->setCurrentIndex(locked ? 1 : 0);
    for (QAction* a : FLockedOut)
        a->setEnabled(!locked);
    // Bloquear1 is set from Lockable() after the loop, whatever the loop gave it.
    Bloquear1->setEnabled(FProtection.Lockable());
}

void TForm1::CrearClave1Click()
{
    if (Busy())
        return;
    const QString what = QStringLiteral("crear la clave");
    // The result is not needed, because Guarded has already shown any failure.
    Guarded(what, what, [this] { FKeys.CreateKey(); });
}

void TForm1::VerDestinatario1Click()
{
    if (Busy())
        return;
    const QString what = QStringLiteral("leer la clave");
    Guarded(what, what, [this] { FKeys.ShowKeyRecipients(); });
}

void TForm1::Ayuda2Click()
{
    // A new help window is created and shown on each click.
    auto* help = new TForm3(this);
    help->show();
}

} // namespace sigilo::ui
