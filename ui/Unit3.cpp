/*
 * Shows the fixed help text in a small tool window. The text comes from HelpLines, joined one
 * entry per line into a read-only editor coloured like a tooltip, which can be selected and copied
 * but not changed. On construction the window also takes on its owner's shortcut actions, so those
 * keys work while it has the focus, and tells its editor to let them through.
 */
#include "ui/Unit3.h"

#include "ui/editor/EditorMemo.h"

#include <QAction>
#include <QFont>
#include <QPalette>
#include <QVBoxLayout>

namespace sigilo::ui {

// Built once, on the first call, as a function-local static and returned by reference. Each entry
// becomes one line in the editor, and the empty QString entries give the blank lines between
// sections.
const QStringList& TForm3::HelpLines()
{
    static const QStringList lines = {
        QStringLiteral("Sigilo es un programa de encriptación que permite codificar "),
        QStringLiteral("textos mediante un sencillo pero efectivo "),
        QStringLiteral("código. Para usar Sigilo simplemente use el editor de textos "),
        QStringLiteral("para crear un mensaje nuevo o cargue uno "),
        QStringLiteral("en él. Luego pulse encriptar para que Sigilo lo codifique."),
        QStringLiteral("La codificaciónde Sigilo sólo puede ser revertida por Sigilo, "),
        QStringLiteral("por lo que solamente otra persona con "),
        QStringLiteral("el programa podrá restaurar el texto a su formato original."),
        QStringLiteral("Sigilo puede ser usado para codificar cualquier texto basado en "),
        QStringLiteral("caracteres ASCII y puede ser "),
        QStringLiteral(" "),
        QStringLiteral("ofrece cual es. El autor no "),
        QStringLiteral("se hace responsable del uso o maluso del programa, así como "),
        QStringLiteral("de cualquier error o pérdida de "),
        QStringLiteral("información que pudiese derivarse de su utilización."),
        QString(),
        QStringLiteral("AÑADIDO a la versión 1.5: Sigilo permite ahora la inserción de "),
        QStringLiteral("una contraseña de manera que se personifica la codificación. "),
        QStringLiteral("Usted puede usar los valores predeterminados de codificación o "),
        QStringLiteral("cambiarlos mediante"),
        QStringLiteral("una contraseña. Si otra persona con Sigilo desea descodificar "),
        QStringLiteral("el texto pero desconoce la contraseña, la descodificación será "),
        QStringLiteral("inútil."),
        QStringLiteral("Sigilo no guarda la contraseña en ningún lugar de su "),
        QStringLiteral("ordenador o en el texto. Si olvida su contraseña no podrá "),
        QStringLiteral("recuperar el texto codificado."),
        QString(),
        QStringLiteral("ARCHIVOS DE TEXTO: Sigilo lee y guarda texto Windows-1252, "),
        QStringLiteral("el de 8 bits con que las copias de Sigilo se pasan sus textos, "),
        QStringLiteral("y es la codificación predeterminada para todo archivo, "),
        QStringLiteral("protegido o no. El texto de Linux suele estar en UTF-8: para "),
        QStringLiteral("abrir y guardar un archivo así use Archivo > Abrir como UTF-8 "),
        QStringLiteral("y Archivo > Guardar como UTF-8. El documento se sigue "),
        QStringLiteral("guardando en UTF-8 hasta que abra otro o cree uno nuevo, y la "),
        QStringLiteral("barra de estado muestra su codificación. Sigilo nunca la "),
        QStringLiteral("adivina, porque un texto encriptado puede ser cualquier "),
        QStringLiteral("secuencia de bytes y parecer UTF-8: solo lo avisa en la barra "),
        QStringLiteral("de estado. Un documento UTF-8 admite cualquier carácter, pero "),
        QStringLiteral("Encriptar y Desencriptar solo trabajan con caracteres de "),
        QStringLiteral("Windows-1252."),
    };
    return lines;
}

// A tool window whose title bar has a system menu, minimize and close but no maximize button; the
// editor is made in the initializer list, parented to the window.
TForm3::TForm3(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      Memo1(new EditorMemo(this))
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Sigilo Ayuda"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // Placed and sized once but not fixed, so the user may resize it and the wrapped text follows
    // the new width.
    setGeometry(254, 182, 318, 398);

    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Lines break at word boundaries, or inside a word when it is too long for the width.
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The editor takes the tooltip colours of its own palette for its background and its text.
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    Memo1->setPalette(palette);
    Memo1->setPlainText(HelpLines().join(u'\n'));

    // The main window's shortcuts work from here too.
    QList<QKeySequence> keys;
    // With no owner there are no shortcuts to take. Only the owner's direct child actions are
    // looked at, and only those with a shortcut; the main window's AddItem makes its actions
    // children of the window, so they are found. Each one is added to this window as well, not
    // moved away from the owner.
    if (owner) {
        for (QAction* a : owner->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
            if (a->shortcut().isEmpty())
                continue;
            addAction(a);
            keys.append(a->shortcut());
        }
    }
    Memo1->SetWindowShortcuts(keys);

    // No margins, so the editor fills the whole window.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
}

} // namespace sigilo::ui
