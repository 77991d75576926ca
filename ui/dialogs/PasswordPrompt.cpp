#include "ui/dialogs/PasswordPrompt.h"

#include "document/Password.h"
#include "document/TextCodec.h"
#include "protect/Age.h"
#include "protect/SecureBytes.h"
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
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

PasswordPrompt::~PasswordPrompt() { WipeField(); }

QString PasswordPrompt::TakeText()
{
    // One copy of its own for the caller: the field's buffer is wiped after.
    const QString held = field_->text();
    QString text(held.constData(), held.size());
    WipeField();
    return text;
}

void PasswordPrompt::WipeField()
{
    // The field's text shares the field's own buffer: overwritten there, in
    // place, before the field lets it go. setText clears the undo history.
    // Its whole capacity: characters typed and erased stay beyond the end.
    const QString held = field_->text();
    if (held.capacity() > 0)
        protect::SecureErase(const_cast<QChar*>(held.constData()),
                             static_cast<std::size_t>(held.capacity()) * sizeof(QChar));
    field_->setText(QString());
}

} // namespace sigilo::ui
