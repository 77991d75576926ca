/*
 * Shows a read-only, monospaced block of recipient text under a plain-text label, with a copy
 * button that puts the whole text on the clipboard and a default close button that accepts the
 * dialog. The edit box is sized from the text itself, and its text is selected and focused, so a
 * keyboard copy works at once.
 */
#include "ui/dialogs/RecipientBox.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sigilo::ui {

RecipientBox::RecipientBox(const QString& caption, const QString& text, const QString& recipients, QWidget* parent)
    : QDialog(parent), recipients_(new QPlainTextEdit(recipients, this)), copy_(nullptr)
{
    setWindowTitle(caption);
    setModal(true);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    recipients_->setObjectName(QStringLiteral("RecipientText"));
    recipients_->setReadOnly(true);
    recipients_->setLineWrapMode(QPlainTextEdit::NoWrap);
    recipients_->setTabChangesFocus(true);
    recipients_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics metrics(recipients_->font());
    // One line per newline plus one: "a\nb" counts 2 lines, and an empty string counts 1.
    const auto lines = static_cast<int>(recipients.count(u'\n')) + 1;
    // Leaves one spare line of height plus 8 pixels: for 2 lines with a 15-pixel line spacing the
    // box is 15 × 3 + 8 = 53 pixels high.
    recipients_->setFixedHeight(metrics.lineSpacing() * (lines + 1) + 8);
    recipients_->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('m')) * 64);
    recipients_->selectAll();

    auto* buttons = new QDialogButtonBox(this);
    copy_ = buttons->addButton(QStringLiteral("Copiar"), QDialogButtonBox::ActionRole);
    copy_->setObjectName(QStringLiteral("CopyRecipient"));
    // Otherwise the copy button could take Return when focused; Return stays with close, the
    // default button.
    copy_->setAutoDefault(false);
    QPushButton* close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    connect(copy_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(recipients_->toPlainText()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(recipients_);
    layout->addWidget(buttons);
    adjustSize();
    recipients_->setFocus();
}

} // namespace sigilo::ui
