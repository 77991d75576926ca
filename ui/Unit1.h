#pragma once

#include "CipherRun.h"
#include "Dialogs.h"
#include "LineCipher.h"

#include <QMainWindow>

#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace sigilo::ui {

class EditorMemo;

// The main window: the editor holding the document, the cipher and its
// password, and every command.
class TForm1 final : public QMainWindow {
    Q_OBJECT
public:
    // dialogs may be null for the real Qt dialogs; otherwise it must outlive the window.
    explicit TForm1(Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    QWidget* ControlBar1;
    QPushButton* Button4;
    QPushButton* Button3;
    QPushButton* Button6;
    QPushButton* Button1;
    QPushButton* Button2;
    EditorMemo* Memo1;
    QLabel* StatusPanel[3];

    QMenu* Archivo1;
    QAction* Nuevo1;
    QAction* N1;
    QAction* Encriptar1;
    QAction* Desencriptar1;
    QAction* N2;
    QAction* Salir1;
    QAction* Guardar1;
    QAction* N3;
    QAction* Salir2;
    QMenu* Edicion1;
    QAction* Deshacer1;
    QAction* Contrasea1;
    QAction* Fuente1;
    QMenu* Ayuda1;
    QAction* Acercade1;
    QAction* Ayuda2;

    [[nodiscard]] bool Modified() const { return FModified; }
    [[nodiscard]] const LineCipher& Cipher() const { return FCipher; }
    // Only for checking that the password is gone; never shown anywhere.
    [[nodiscard]] const std::string& PasswordBuffer() const { return FPassword; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    enum class SaveChoice { Saved, NotSaved, Stop };

    void CreateControlBar();
    void CreateEditor();
    void CreateStatusBar();
    void CreateMenu();
    QAction* AddItem(QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                     int picture, void (TForm1::*handler)());
    QAction* AddSeparator(QMenu* menu, const char* name);

    void FormCreate();
    bool FormCloseQuery();
    void Memo1Change();
    void Memo1Refused();
    bool Button1Click();
    void Button2Click();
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
    void Acercade1Click();
    void Ayuda2Click();

    SaveChoice AskToSave(const QString& text);
    void RunCipher(RunKind kind);
    void ShowError(const QString& captionWhat, const QString& textWhat, const QString& reason);
    void ClearPassword();

    std::unique_ptr<Dialogs> ownDialogs_;
    Dialogs* dialogs_;
    LineCipher FCipher;
    std::string FPassword;
    bool FModified = false;
    bool FRunning = false;
    bool FSilent = false; // changes made by New are not text changes
    FileDialogSpec OpenDialog1;
    FileDialogSpec SaveDialog1;
    QFont FontDialog1;
};

} // namespace sigilo::ui
