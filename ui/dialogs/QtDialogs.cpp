#include "ui/dialogs/QtDialogs.h"

#include "ui/dialogs/FileIcons.h"
#include "ui/dialogs/PasswordPrompt.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace sigilo::ui {
namespace {

bool RunFileDialog(QWidget* parent, FileDialogState& state, QFileDialog::AcceptMode mode)
{
    FileIcons icons; // never reads a file to draw it; outlives the dialog
    QFileDialog dialog(parent,
                       mode == QFileDialog::AcceptOpen ? QStringLiteral("Abrir") : QStringLiteral("Guardar como"));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(state.defaultSuffix);
    dialog.setIconProvider(&icons);
    dialog.setNameFilters(state.filters);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // The suffix added to a bare name follows the filter chosen ("*.age").
    const auto suffixOf = [](const QString& filter) {
        const qsizetype dot = filter.indexOf(QLatin1String("(*."));
        return dot < 0 ? QString() : filter.mid(dot + 3).chopped(1);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, suffixOf](const QString& filter) {
        if (const QString suffix = suffixOf(filter); !suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
    });
    if (!state.selectedFilter.isEmpty()) {
        dialog.selectNameFilter(state.selectedFilter);
        if (const QString suffix = suffixOf(state.selectedFilter); !suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
    }
    if (!state.fileName.isEmpty())
        dialog.selectFile(state.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    state.fileName = dialog.selectedFiles().constFirst();
    state.selectedFilter = dialog.selectedNameFilter();
    return true;
}

// What was typed in a masked prompt, or nothing when it was cancelled.
QString AskSecret(QWidget* parent, const QString& caption, const QString& prompt, PasswordPrompt::Kind kind)
{
    PasswordPrompt dialog(caption, prompt, parent, kind);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.TakeText();
}

} // namespace

void QtDialogs::ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setEscapeButton(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK")); // the caption the program names
    box.exec();
}

MsgAnswer QtDialogs::MessageBox(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                                MsgButtons buttons)
{
    const QMessageBox::Icon qicon = icon == MsgIcon::Error     ? QMessageBox::Critical
                                    : icon == MsgIcon::Warning ? QMessageBox::Warning
                                                               : QMessageBox::Information;
    const bool yesNo = buttons != MsgButtons::Ok;
    QMessageBox box(qicon, caption, text, yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    if (yesNo) {
        box.setDefaultButton(buttons == MsgButtons::YesNoDefaultNo ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK")); // the caption the program names
    }
    const int answer = box.exec();
    if (!yesNo)
        return MsgAnswer::Ok;
    return answer == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

bool QtDialogs::OpenFile(QWidget* parent, FileDialogState& state)
{
    return RunFileDialog(parent, state, QFileDialog::AcceptOpen);
}

bool QtDialogs::SaveFile(QWidget* parent, FileDialogState& state)
{
    return RunFileDialog(parent, state, QFileDialog::AcceptSave);
}

bool QtDialogs::ChooseFont(QWidget* parent, QFont& font, QColor& color)
{
    // Qt's font dialog has no colour: it goes inside a box with the sixteen
    // basic colours under it.
    QDialog box(parent);
    box.setWindowTitle(QStringLiteral("Fuente"));
    auto* fonts = new QFontDialog(font, &box);
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    auto* colors = new QComboBox(&box);
    colors->setObjectName(QStringLiteral("FontColor"));
    static const std::pair<const char*, QRgb> kBasic[] = {
        {"Negro", 0x000000},       {"Granate", 0x800000}, {"Verde", 0x008000},         {"Aceituna", 0x808000},
        {"Azul marino", 0x000080}, {"Púrpura", 0x800080}, {"Verde azulado", 0x008080}, {"Gris", 0x808080},
        {"Plata", 0xC0C0C0},       {"Rojo", 0xFF0000},    {"Lima", 0x00FF00},          {"Amarillo", 0xFFFF00},
        {"Azul", 0x0000FF},        {"Fucsia", 0xFF00FF},  {"Aguamarina", 0x00FFFF},    {"Blanco", 0xFFFFFF},
    };
    for (const auto& [name, rgb] : kBasic) {
        QPixmap swatch(16, 16);
        swatch.fill(QColor(rgb));
        colors->addItem(QIcon(swatch), QString::fromUtf8(name), QColor(rgb));
        if (QColor(rgb) == color)
            colors->setCurrentIndex(colors->count() - 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(fonts);
    auto* colorRow = new QFormLayout;
    colorRow->addRow(QStringLiteral("Color:"), colors);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
    if (box.exec() != QDialog::Accepted)
        return false;
    font = fonts->currentFont();
    color = colors->currentData().value<QColor>();
    return true;
}

QString QtDialogs::InputPassword(QWidget* parent, const QString& caption, const QString& prompt)
{
    return AskSecret(parent, caption, prompt, PasswordPrompt::Kind::Password);
}

QString QtDialogs::InputPassphrase(QWidget* parent, const QString& caption, const QString& prompt)
{
    return AskSecret(parent, caption, prompt, PasswordPrompt::Kind::Passphrase);
}

} // namespace sigilo::ui
