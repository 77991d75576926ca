/*
 * Embeds a QFontDialog as a plain child of a QDialog and adds a combo of sixteen named colours,
 * each carrying its QColor as item data. The embedded dialog's accept and reject are redirected to
 * the outer box. The caller therefore runs the outer box and reads Font and Color once it has been
 * accepted.
 */
#include "ui/dialogs/FontBox.h"

#include "ui/dialogs/OkCancel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QKeyEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include <utility>

namespace sigilo::ui {
namespace {

// Qt's font dialog as a part of the box: where it would close itself (Return
// in its lists, Escape anywhere) the box closes instead, and Return in its
// other fields accepts the box too.
class FontPart final : public QFontDialog {
public:
    FontPart(const QFont& font, QDialog* box) : QFontDialog(font, box), box_(box)
    {
        // Qt::Widget makes the font dialog a child laid out inside the box rather than a window of
        // its own. NoButtons leaves OK and Cancel to the box.
        setWindowFlags(Qt::Widget);
        setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    }

    // The font dialog ends itself through done. Forwarding ends the outer box with the same
    // outcome, instead of hiding only the embedded part.
    void done(int result) override
    {
        if (result == QDialog::Accepted)
            box_->accept();
        else
            box_->reject();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Only a bare Return or Enter, or Enter from the keypad, accepts here. With any other
        // modifier the key goes to the font dialog as usual.
        if (!e->modifiers() || (e->modifiers() == Qt::KeypadModifier && e->key() == Qt::Key_Enter)) {
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
                box_->accept();
                return;
            }
        }
        QFontDialog::keyPressEvent(e);
    }

private:
    QDialog* box_;
};

} // namespace

FontBox::FontBox(const QFont& font, const QColor& color, QWidget* parent)
    : QDialog(parent), fonts_(new FontPart(font, this)), colors_(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Fuente"));
    colors_->setObjectName(QStringLiteral("FontColor"));
    static const std::pair<const char*, QRgb> kBasic[] = {
        {"Negro", 0x000000},       {"Granate", 0x800000}, {"Verde", 0x008000},         {"Aceituna", 0x808000},
        {"Azul marino", 0x000080}, {"Púrpura", 0x800080}, {"Verde azulado", 0x008080}, {"Gris", 0x808080},
        {"Plata", 0xC0C0C0},       {"Rojo", 0xFF0000},    {"Lima", 0x00FF00},          {"Amarillo", 0xFFFF00},
        {"Azul", 0x0000FF},        {"Fucsia", 0xFF00FF},  {"Aguamarina", 0x00FFFF},    {"Blanco", 0xFFFFFF},
    };
    for (const auto& [name, rgb] : kBasic) {
        QPixmap swatch(16, 16);
        swatch.fill(QColor(rgb));
        colors_->addItem(QIcon(swatch), QString::fromUtf8(name), QColor(rgb));
        // A colour not in the table leaves the combo on its first entry, Negro, which the first
        // addItem made current.
        if (QColor(rgb) == color)
            colors_->setCurrentIndex(colors_->count() - 1);
    }
    QDialogButtonBox* buttons = OkCancel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fonts_);
    auto* colorRow = new QFormLayout;
    colorRow->addRow(QStringLiteral("Color:"), colors_);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
}

QFont FontBox::Font() const { return fonts_->currentFont(); }

QColor FontBox::Color() const { return colors_->currentData().value<QColor>(); }

} // namespace sigilo::ui
