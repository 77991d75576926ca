/*
 * Builds a modal masked prompt centred on the primary screen. For a password, the field is capped
 * at kMaxPasswordLength and a validator refuses input holding a character Cp1252Byte rejects. For
 * a passphrase, only the length cap applies. TakeText hands the text out through TakeField, and
 * the destructor overwrites what is left through WipeField.
 */
#include "ui/dialogs/PasswordPrompt.h"

#include "document/Password.h"
#include "document/TextCodec.h"
#include "protect/Age.h"
#include "ui/SecretText.h"
#include "ui/dialogs/OkCancel.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>

namespace sigilo::ui {
namespace {

class Cp1252Validator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // A single character without a Windows-1252 byte makes the whole input Invalid, so the
        // edit that would add it is refused.
        for (const QChar c : input)
            if (!codec::Cp1252Byte(c.unicode()))
                return Invalid;
        return Acceptable;
    }
};

} // namespace

PasswordPrompt::PasswordPrompt(const QString& caption, const QString& prompt, QWidget* parent, Kind kind)
    : QDialog(parent), field_(new QLineEdit(this))
{
    setWindowTitle(caption);
    setModal(true);
    auto* label = new QLabel(prompt, this);
    label->setWordWrap(true);
    field_->setObjectName(QStringLiteral("PasswordField"));
    field_->setEchoMode(QLineEdit::Password);
    if (kind == Kind::Password) {
        field_->setMaxLength(static_cast<int>(kMaxPasswordLength));
        field_->setValidator(new Cp1252Validator(field_));
    } else {
        // Characters, each at least one UTF-8 byte; the bytes are checked when taken.
        field_->setMaxLength(static_cast<int>(protect::kMaxPassphraseBytes));
    }
    field_->setContextMenuPolicy(Qt::NoContextMenu);
    field_->setDragEnabled(false);

    QDialogButtonBox* buttons = OkCancel(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(field_);
    layout->addWidget(buttons);
    setMinimumWidth(320);
    adjustSize();
    // The box is centred once adjustSize has fixed its size. With no primary screen, its position
    // is left as it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

PasswordPrompt::~PasswordPrompt() { WipeField(*field_); }

QString PasswordPrompt::TakeText() { return TakeField(*field_); }

} // namespace sigilo::ui
