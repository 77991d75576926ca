#pragma once

#include "cipher/LineCipher.h"
#include "document/CipherRun.h"
#include "document/FileShape.h"
#include "ui/CipherPassword.h"
#include "ui/Pictures.h"
#include "ui/dialogs/DialogGate.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/document/ProtectedDocument.h"
#include "ui/document/SessionKeys.h"
#include "ui/lock/IdleWatch.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace sigilo::ui {

class EditorFind;
class DocumentLock;
class EditorMemo;
class LockPanel;
class LockSignals;
class MemoryNotice;

// The main window: the editor holding the document, the cipher and its
// password, and every command. Its widgets and actions carry their designed
// names as object names. The buttons of the control bar and their commands:
//   Button4  Encriptar Texto     Encriptar (Ctrl+E)     RunCipher(Encrypt)
//   Button3  Desencriptar texto  Desencriptar (Ctrl+D)  RunCipher(Decrypt)
//   Button6  Contraseña          Contraseña (Ctrl+K)    CipherPassword::Toggle
//   Button1  Guardar             Guardar (Ctrl+G)       ProtectedDocument::SaveTo
//   Button2  Abrir               Abrir (Ctrl+A)         OpenDocument
// (there is no Button5). Abrir como UTF-8 and Guardar como UTF-8 (Archivo)
// open and save a document in UTF-8 rather than Windows-1252; the document
// keeps the encoding it was opened or saved in (FShape), shown in the
// status bar.
class TForm1 final : public QMainWindow {
    Q_OBJECT
public:
    // dialogs may be null for the real Qt dialogs; otherwise it must outlive
    // the window. work says how protected documents' keys are derived.
    explicit TForm1(Dialogs* dialogs = nullptr, QWidget* parent = nullptr, KeyWork work = {});
    ~TForm1() override;

    [[nodiscard]] bool Modified() const { return FModified; }
    [[nodiscard]] const LineCipher& Cipher() const { return FCipher; }
    // Opens path as the Open command does after its dialog, errors included
    // (for a file named at start), in encoding.
    void OpenDocument(const QString& path, Encoding encoding = Encoding::Windows1252);
    // What the open document's file is: its encoding, BOM and line end.
    [[nodiscard]] const FileShape& Shape() const { return FShape; }
    // The session is ending (log out): asks to save a modified document as
    // closing does, when the session manager lets it ask; false stops it.
    bool SessionEnding(bool mayAsk);
    // The open document is a protected one (for a passphrase or recipients).
    [[nodiscard]] bool Protected() const { return FProtection.Protected(); }
    // The protected document is locked: the window shows only its panel.
    [[nodiscard]] bool Locked() const { return FProtection.Locked(); }
    // Locks the open protected document now, or once the command that runs
    // returns; nothing for any other document.
    void LockDocument();
    // A protected document locks after spell without input (0: never), as
    // clock tells, read every lookEvery. Ten minutes unless set.
    void WatchIdle(std::chrono::milliseconds spell, BootClock clock = BootTimeMs,
                   std::chrono::milliseconds lookEvery = std::chrono::seconds(1));

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    enum class SaveChoice { Saved, NotSaved, Stop };

    void CreateControlBar();
    void CreateEditor();
    // The control bar over the editor, and the lock panel in their place.
    void CreatePages();
    void CreateStatusBar();
    void CreateMenu();
    QAction* AddItem(QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                     std::optional<Picture> picture, void (TForm1::*handler)());
    // handler as a command of the window: a lock asked for meanwhile waits
    // for it to return.
    std::function<void()> Command(void (TForm1::*handler)());

    bool FormCloseQuery();
    void Memo1Change();
    void Memo1Refused(char32_t character);
    bool Button1Click() { return SaveDocument(FShape, {}); }
    // Guardar to a file of shape, through a dialog with that title (empty:
    // the default); the document is of that shape once saved.
    bool SaveDocument(const FileShape& shape, const QString& title);
    void Button2Click() { OpenChosen(Encoding::Windows1252, {}); }
    // Abrir in encoding, through a dialog with that title.
    void OpenChosen(Encoding encoding, const QString& title);
    void AbrirComoUtf81Click() { OpenChosen(Encoding::Utf8, QStringLiteral("Abrir como UTF-8")); }
    void GuardarComoUtf81Click() { SaveDocument(FShape.SavedAs(Encoding::Utf8), QStringLiteral("Guardar como UTF-8")); }
    // The document is now of shape: the editor lets in what it holds, the
    // status bar says it.
    void ShapeChanged(const FileShape& shape);
    bool MayReplaceDocument();
    void OpenDropped(const QString& path);
    void Button3Click();
    void Button4Click();
    void Button6Click();
    void Nuevo1Click();
    void Encriptar1Click() { Button4Click(); }
    void Desencriptar1Click() { Button3Click(); }
    void Salir1Click() { Button2Click(); }
    void Guardar1Click() { Button1Click(); }
    void Salir2Click();
    void Deshacer1Click();
    void Contrasea1Click() { Button6Click(); }
    void Fuente1Click();
    void Buscar1Click();
    void BuscarSiguiente1Click();
    void BuscarAnterior1Click();
    void Reemplazar1Click();
    void IrALinea1Click();
    void Acercade1Click();
    void Ayuda2Click();
    void Bloquear1Click() { LockDocument(); }
    void ShowLocked(bool locked);
    void CrearClave1Click();
    void VerDestinatario1Click();

    SaveChoice AskToSave(const QString& text);
    void ProtectionChanged();
    void KeyWorking(bool working);
    // A run or a key derivation is going on.
    [[nodiscard]] bool Busy() const { return FRunning || FProtection.Busy() || FKeys.Busy(); }
    void RunCipher(RunKind kind);
    // Runs command; if it throws, shows the operation's error box with the
    // cause and returns false. Every failure of a command ends here.
    bool Guarded(const QString& captionWhat, const QString& textWhat, const std::function<void()>& command);
    void ShowError(const QString& captionWhat, const QString& textWhat, const QString& reason);

    std::unique_ptr<Dialogs> FOwnDialogs;
    Dialogs* FDialogs;
    LineCipher FCipher;
    CipherPassword FPassword;
    SessionKeys FKeys; // for the session, wiped on closing
    ProtectedDocument FProtection;
    DialogGate FGate;
    std::unique_ptr<DocumentLock> FLock;
    QList<QAction*> FLockedOut; // the commands a locked document takes away
    IdleWatch* FIdle = nullptr;
    LockSignals* FSignals;
    MemoryNotice* FMemoryNotice;
    bool FModified = false;
    bool FRunning = false;
    bool FSilent = false; // changes made by New are not text changes
    FileShape FShape;     // of the file the document was opened from or saved to
    FileDialogState OpenDialog1;
    FileDialogState SaveDialog1;
    QFont FontDialog1;
    QColor FFontColor = Qt::black;

    QWidget* ControlBar1;
    QPushButton* Button4;
    QPushButton* Button3;
    QPushButton* Button6;
    QPushButton* Button1;
    QPushButton* Button2;
    EditorMemo* Memo1;
    EditorFind* Find1;
    QStackedWidget* Pages;
    LockPanel* LockPanel1;
    QAction* Bloquear1;
    QLabel* StatusPanel[3];
    QLabel* ProtectedPanel;
    QLabel* EncodingPanel;
};

} // namespace sigilo::ui
