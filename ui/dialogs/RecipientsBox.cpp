/*
 * Lets the user edit recipient lines and rechecks them through the request's check function on
 * every change. The box ends in one of four ways. Each action button, the accepted signal and the
 * Ctrl+Return shortcut go through Finish, which records the action before accepting. Cancel and
 * Escape reject and leave the action that Run set beforehand. Run then hands back that action
 * together with whatever text the edit holds, however the box ended.
 */
#include "ui/dialogs/RecipientsBox.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace sigilo::ui {

RecipientsBox::RecipientsBox(const RecipientsRequest& request, QWidget* parent)
    : QDialog(parent), check_(request.check), lines_(new QPlainTextEdit(this)), problems_(new QLabel(this)),
      protect_(nullptr)
{
    setWindowTitle(QStringLiteral("Destinatarios"));
    setModal(true);
    auto* note = new QLabel(request.note, this);
    note->setWordWrap(true);
    lines_->setObjectName(QStringLiteral("RecipientLines"));
    lines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
    lines_->setTabChangesFocus(true);
    lines_->setPlainText(request.text);
    // The cursor goes to the end so typing adds to the given lines rather than going before them.
    lines_->moveCursor(QTextCursor::End);
    problems_->setObjectName(QStringLiteral("RecipientProblems"));
    problems_->setWordWrap(true);
    problems_->setTextFormat(Qt::PlainText);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* load =
        buttons->addButton(QStringLiteral("Cargar archivo de destinatarios…"), QDialogButtonBox::ActionRole);
    load->setObjectName(QStringLiteral("LoadRecipients"));
    QPushButton* own = buttons->addButton(QStringLiteral("Añadir mi clave…"), QDialogButtonBox::ActionRole);
    own->setObjectName(QStringLiteral("AddOwnKey"));
    protect_ = buttons->addButton(QStringLiteral("Proteger"), QDialogButtonBox::AcceptRole);
    protect_->setObjectName(QStringLiteral("ProtectForRecipients"));
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    connect(load, &QPushButton::clicked, this, [this] { Finish(RecipientsAction::LoadFile); });
    connect(own, &QPushButton::clicked, this, [this] { Finish(RecipientsAction::AddOwnKey); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Finish(RecipientsAction::Protect); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Return belongs to the edit, so protecting from the keyboard needs a shortcut of its own.
    auto* accept = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(accept, &QShortcut::activated, this, [this] {
        // The shortcut would bypass the disabled button, so it checks the same state that Check
        // sets.
        if (protect_->isEnabled())
            Finish(RecipientsAction::Protect);
    });
    connect(lines_, &QPlainTextEdit::textChanged, this, &RecipientsBox::Check);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(lines_, 1);
    layout->addWidget(problems_);
    layout->addWidget(buttons);
    resize(640, 320);
    // Run once here because setPlainText fired textChanged before Check was connected; this shows
    // the initial text's problems and sets the button to match.
    Check();
    lines_->setFocus();
}

void RecipientsBox::Check()
{
    // With no check function every text is accepted, the problem list stays empty and "Proteger"
    // stays enabled.
    const QStringList problems = check_ ? check_(lines_->toPlainText()) : QStringList();
    problems_->setText(problems.join(u'\n'));
    protect_->setEnabled(problems.isEmpty());
}

void RecipientsBox::Finish(RecipientsAction action)
{
    action_ = action;
    // Load and add-own-key also close with accept; the caller tells them apart only by action_.
    accept();
}

RecipientsAnswer RecipientsBox::Run()
{
    // Reset on each run so a rejected box reports Cancel even after an earlier run chose something
    // else.
    action_ = RecipientsAction::Cancel;
    exec();
    return {action_, lines_->toPlainText()};
}

} // namespace sigilo::ui
