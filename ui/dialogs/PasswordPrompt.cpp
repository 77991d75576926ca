#include "ui/dialogs/PasswordPrompt.h"

#include "document/Password.h"
#include "document/TextCodec.h"
#include "protect/Age.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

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
    QString text = field_->text();
    text.detach();
    WipeField();
    return text;
}

void PasswordPrompt::WipeField()
{
    // Overwrite what the field holds before letting it go, as far as the
    // widget allows; its undo history goes with setText.
    const auto length = field_->text().size();
    field_->setText(QString(length, QChar(u' ')));
    field_->clear();
}

} // namespace sigilo::ui
