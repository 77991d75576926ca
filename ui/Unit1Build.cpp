// TForm1's controls, pages, menu and status bar, as its constructor builds them.
#include "ui/Unit1.h"

#include "SigiloBuild.h"
#include "ui/dialogs/FindBox.h"
#include "ui/editor/EditorFind.h"
#include "ui/editor/EditorMemo.h"
#include "ui/lock/DocumentLock.h"
#include "ui/lock/LockPanel.h"
#include "ui/lock/SecretCopies.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace sigilo::ui {

// Wraps a member handler in a closure for a signal. FLock is read each time the closure runs, not
// when it is made, so closures may be built before FLock is set but must not fire before it is.
// The object FLock->Command() returns is held in running until the handler returns, which is how a
// lock asked for during the command is kept waiting.
std::function<void()> TForm1::Command(void (TForm1::*handler)())
{
    return [this, handler] {
        const auto running = FLock->Command();
        (this->*handler)();
    };
}

// Lays the five buttons out by fixed geometry, with no layout: each sits at y 2 and is 48 high
// inside the 65-high bar. Encrypt and decrypt start disabled; the other three start enabled.
void TForm1::CreateControlBar()
{
    ControlBar1 = new QWidget(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    ControlBar1->setFixedHeight(65);
    // Every click goes through Command, so a button's handler runs under the same lock guard as a
    // menu item's.
    auto makeButton = [this](const char* name, int left, int width, const QString& caption, bool enabled,
                             void (TForm1::*handler)()) {
        auto* b = new QPushButton(caption, ControlBar1);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, 2, width, 48);
        b->setEnabled(enabled);
        b->setAutoDefault(true); // Enter presses a focused button, as Space does
        connect(b, &QPushButton::clicked, this, Command(handler));
        return b;
    };
    Button4 = makeButton("Button4", 11, 121, QStringLiteral("Encriptar Texto"), false, &TForm1::Button4Click);
    Button4->setDefault(true);
    Button3 = makeButton("Button3", 145, 121, QStringLiteral("Desencriptar texto"), false, &TForm1::Button3Click);
    // The password button's caption comes from FPassword rather than a fixed string.
    Button6 = makeButton("Button6", 279, 105, FPassword.CommandText(), true, &TForm1::Button6Click);
    // Wired to Guardar1Click, not Button1Click: Button1Click returns bool and so does not fit the
    // void handler type; Guardar1Click calls it and drops the result.
    Button1 = makeButton("Button1", 397, 75, QStringLiteral("Guardar"), true, &TForm1::Guardar1Click);
    // Button2 ends at x 559 (485 + 75 - 1), so with Button4's left of 11 as the right margin the
    // bar's minimum width below comes to 559 + 1 + 11 = 571.
    Button2 = makeButton("Button2", 485, 75, QStringLiteral("Abrir"), true, &TForm1::Button2Click);
    // The window is never narrower than its buttons, with the same margin.
    ControlBar1->setMinimumWidth(Button2->geometry().right() + 1 + Button4->x());
}

// Creates the editor and its find helper and wires their signals: text changes to Memo1Change,
// refused characters to Memo1Refused, dropped files to OpenDropped. Memo1 must exist before Find1,
// which takes it by reference.
void TForm1::CreateEditor()
{
    Memo1 = new EditorMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TForm1::Memo1Change);
    connect(Memo1, &EditorMemo::CharactersRefused, this, &TForm1::Memo1Refused);
    // Queued: the drop finishes before any question is asked.
    connect(Memo1, &EditorMemo::FileDropped, this, &TForm1::OpenDropped, Qt::QueuedConnection);
    Find1 = new EditorFind(*Memo1, this);
    // A lock closes the find box and wipes what it held.
    connect(&FGate, &DialogGate::Shutting, Find1, &EditorFind::Forget);
    // An empty message clears the status bar; any other shows for 10000 ms, ten seconds.
    connect(Find1, &EditorFind::Said, this, [this](const QString& text) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text, 10000);
    });
}

// Needs ControlBar1 and Memo1 already built, since it puts them in a layout. Page 0 of the stack
// is the bar over the editor and page 1 the lock panel; the stack shows one at a time. The editor
// gets stretch 1, so it takes all the height the fixed 65-high bar leaves.
void TForm1::CreatePages()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ControlBar1);
    layout->addWidget(Memo1, 1);
    Pages = new QStackedWidget(this);
    Pages->addWidget(central);
    LockPanel1 = new LockPanel(Pages);
    Pages->addWidget(LockPanel1);
    setCentralWidget(Pages);
    // Tab goes through the buttons left to right, then into the editor.
    setTabOrder(Button4, Button3);
    setTabOrder(Button3, Button6);
    setTabOrder(Button6, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Memo1);
}

// Builds three panels on the left and two permanent ones on the right, the protected mark and the
// encoding. It ends by handing the current FShape to ShapeChanged, the same call a later change of
// shape makes, so it comes after every panel is created.
void TForm1::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setFixedHeight(19);
    bar->setSizeGripEnabled(false);
    const QString texts[3] = {QStringLiteral(SIGILO_WEB), FPassword.StatusText(), QStringLiteral("Número de lineas 0")};
    const int widths[3] = {160, 200, 50};
    // Panels 0 and 1 get fixed widths of 160 and 200; panel 2, the line count, gets stretch 1 and
    // a minimum of the larger of 50 and the width of a seven-digit sample text plus both margins
    // and 4 pixels.
    for (int i = 0; i < 3; ++i) {
        StatusPanel[i] = new QLabel(texts[i], bar);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (i < 2)
            StatusPanel[i]->setFixedWidth(widths[i]);
        else // wide enough for a count of seven digits
            StatusPanel[i]->setMinimumWidth(std::max(widths[i], StatusPanel[i]->fontMetrics().horizontalAdvance(
                                                                    QStringLiteral("Número de Lineas: 9999999")) +
                                                                    2 * StatusPanel[i]->margin() + 4));
        bar->addWidget(StatusPanel[i], i == 2 ? 1 : 0);
    }
    StatusPanel[0]->setAlignment(Qt::AlignCenter);
    // Hidden at first; its text and tip come from FProtection.
    ProtectedPanel = new QLabel(FProtection.StatusText(), bar);
    ProtectedPanel->setObjectName(QStringLiteral("ProtectedPanel"));
    ProtectedPanel->setToolTip(FProtection.StatusTip());
    ProtectedPanel->hide();
    bar->addPermanentWidget(ProtectedPanel);
    EncodingPanel = new QLabel(bar);
    EncodingPanel->setObjectName(QStringLiteral("EncodingPanel"));
    EncodingPanel->setToolTip(QStringLiteral("Codificación del documento"));
    bar->addPermanentWidget(EncodingPanel);
    ShapeChanged(FShape);
}

// An empty key sets no shortcut and an empty picture no icon. The action is a child of the window,
// so the shortcut scan at the end of CreateMenu finds it, and its trigger goes through Command.
QAction* TForm1::AddItem(QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                         std::optional<Picture> picture, void (TForm1::*handler)())
{
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        action->setShortcut(key);
    if (picture)
        action->setIcon(ImageList1(*picture));
    connect(action, &QAction::triggered, this, Command(handler));
    menu->addAction(action);
    return action;
}

// Uses Find1, Memo1 and LockPanel1, so it runs after CreateEditor and CreatePages.
void TForm1::CreateMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    const auto ctrl = [](Qt::Key k) { return QKeySequence(Qt::CTRL | k); };
    const auto menu = [bar](const char* name, const QString& text) {
        QMenu* m = bar->addMenu(text);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    const auto separator = [](QMenu* m, const char* name) { m->addSeparator()->setObjectName(QLatin1String(name)); };

    QMenu* Archivo1 = menu("Archivo1", QStringLiteral("&Archivo"));
    AddItem(Archivo1, "Nuevo1", QStringLiteral("&Nuevo"), ctrl(Qt::Key_N), Picture::Nuevo, &TForm1::Nuevo1Click);
    separator(Archivo1, "N1");
    QAction* Encriptar1 = AddItem(Archivo1, "Encriptar1", QStringLiteral("&Encriptar"), ctrl(Qt::Key_E),
                                  Picture::Encriptar, &TForm1::Encriptar1Click);
    QAction* Desencriptar1 = AddItem(Archivo1, "Desencriptar1", QStringLiteral("&Desencriptar"), ctrl(Qt::Key_D), {},
                                     &TForm1::Desencriptar1Click);
    separator(Archivo1, "N2");
    // The item named Salir1 is the Abrir command: Salir1Click calls Button2Click.
    AddItem(Archivo1, "Salir1", QStringLiteral("&Abrir"), ctrl(Qt::Key_A), Picture::Abrir, &TForm1::Salir1Click);
    AddItem(Archivo1, "Guardar1", QStringLiteral("&Guardar"), ctrl(Qt::Key_G), Picture::Guardar,
            &TForm1::Guardar1Click);
    AddItem(Archivo1, "AbrirComoUtf81", QStringLiteral("Abrir como &UTF-8..."),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), {}, &TForm1::AbrirComoUtf81Click);
    QAction* GuardarComoUtf81 =
        AddItem(Archivo1, "GuardarComoUtf81", QStringLiteral("Guardar &como UTF-8..."),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), {}, &TForm1::GuardarComoUtf81Click);
    Bloquear1 =
        AddItem(Archivo1, "Bloquear1", QStringLiteral("&Bloquear"), ctrl(Qt::Key_L), {}, &TForm1::Bloquear1Click);
    // Starts disabled, and unlike the other items is kept in a member.
    Bloquear1->setEnabled(false);
    separator(Archivo1, "N3");
    // No shortcut, so it stays out of the key list passed on below.
    AddItem(Archivo1, "Salir2", QStringLiteral("&Salir"), {}, {}, &TForm1::Salir2Click);

    QMenu* Edicion1 = menu("Edicion1", QStringLiteral("&Edicion"));
    QAction* Deshacer1 = AddItem(Edicion1, "Deshacer1", QStringLiteral("&Deshacer"), ctrl(Qt::Key_Z), Picture::Deshacer,
                                 &TForm1::Deshacer1Click);
    QAction* Contrasea1 = AddItem(Edicion1, "Contrasea1", QStringLiteral("Contraseña"), ctrl(Qt::Key_K),
                                  Picture::Contrasena, &TForm1::Contrasea1Click);
    QAction* Fuente1 =
        AddItem(Edicion1, "Fuente1", QStringLiteral("Fuente"), ctrl(Qt::Key_F), {}, &TForm1::Fuente1Click);
    separator(Edicion1, "N4");
    QAction* Buscar1 =
        AddItem(Edicion1, "Buscar1", QStringLiteral("Buscar..."), ctrl(Qt::Key_B), {}, &TForm1::Buscar1Click);
    QAction* BuscarSiguiente1 = AddItem(Edicion1, "BuscarSiguiente1", QStringLiteral("Buscar siguiente"),
                                        QKeySequence(Qt::Key_F3), {}, &TForm1::BuscarSiguiente1Click);
    QAction* BuscarAnterior1 = AddItem(Edicion1, "BuscarAnterior1", QStringLiteral("Buscar anterior"),
                                       QKeySequence(Qt::SHIFT | Qt::Key_F3), {}, &TForm1::BuscarAnterior1Click);
    // F3 and Shift+F3 also from the find box.
    Find1->Box()->addAction(BuscarSiguiente1);
    Find1->Box()->addAction(BuscarAnterior1);
    QAction* Reemplazar1 = AddItem(Edicion1, "Reemplazar1", QStringLiteral("Reemplazar..."), ctrl(Qt::Key_R), {},
                                   &TForm1::Reemplazar1Click);
    QAction* IrALinea1 = AddItem(Edicion1, "IrALinea1", QStringLiteral("Ir a la línea..."), ctrl(Qt::Key_T), {},
                                 &TForm1::IrALinea1Click);
    // Locked, what would show, change or cipher the text is taken away (a
    // save in another encoding changes its bytes); New, Open, Save and Salir
    // keep the changes as they do unlocked.
    FLockedOut = {Encriptar1,       Desencriptar1,   Deshacer1,   Contrasea1, Fuente1,         Buscar1,
                  BuscarSiguiente1, BuscarAnterior1, Reemplazar1, IrALinea1,  GuardarComoUtf81};

    QMenu* Claves1 = menu("Claves1", QStringLiteral("&Claves"));
    AddItem(Claves1, "CrearClave1", QStringLiteral("Crear mi clave..."), {}, {}, &TForm1::CrearClave1Click);
    AddItem(Claves1, "VerDestinatario1", QStringLiteral("Ver el destinatario de una clave..."), {}, {},
            &TForm1::VerDestinatario1Click);

    QMenu* Ayuda1 = menu("Ayuda1", QStringLiteral("Ayuda"));
    AddItem(Ayuda1, "Acercade1", QStringLiteral("Acerca de..."), {}, {}, &TForm1::Acercade1Click);
    AddItem(Ayuda1, "Ayuda2", QStringLiteral("Ayuda"), QKeySequence(Qt::Key_F1), {}, &TForm1::Ayuda2Click);

    // The editor lets the menu's shortcuts through.
    QList<QKeySequence> keys;
    // findChildren searches all descendants, so every action made by AddItem is seen; only those
    // with a shortcut count. An action made after this point is not passed on.
    for (const QAction* a : findChildren<QAction*>())
        if (!a->shortcut().isEmpty())
            keys.append(a->shortcut());
    Memo1->SetWindowShortcuts(keys);
    // The lock panel gets the same list, so the shortcuts still reach the window while it shows.
    LockPanel1->SetWindowShortcuts(keys);
}

} // namespace sigilo::ui
