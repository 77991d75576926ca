/*
 * Stands in for a locked document: a title, a prompt that depends on how the document unlocks, a
 * masked passphrase field, an unlock button and a message line. Return in the field and a click on
 * the button both emit UnlockAsked. The owner then takes the passphrase with TakePassphrase and
 * reports a failure with SayWrong, and Reset and Ask prepare the panel for the next lock. An event
 * filter on the field lets the window's shortcuts through, and a single dropped local file is
 * passed on as FileDropped.
 */
#include "ui/lock/LockPanel.h"

#include "protect/AgeError.h"
#include "protect/AgeLimits.h"
#include "ui/SecretText.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace sigilo::ui {
namespace {

// A local file's path, when that is what is dropped.
QString DroppedFile(const QMimeData* mime)
{
    // Only a single local file URL counts. Several files, a remote URL or no URLs give an empty
    // path, which the drag and drop handlers take as nothing dropped.
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().constFirst().isLocalFile())
        return {};
    return mime->urls().constFirst().toLocalFile();
}

} // namespace

LockPanel::LockPanel(QWidget* parent)
    : QWidget(parent), prompt_(new QLabel(this)), field_(new QLineEdit(this)),
      unlock_(new QPushButton(QStringLiteral("Desbloquear"), this)), message_(new QLabel(this))
{
    setObjectName(QStringLiteral("LockPanel"));
    setAcceptDrops(true);
    auto* title = new QLabel(QStringLiteral("Documento bloqueado"), this);
    title->setObjectName(QStringLiteral("LockTitle"));
    QFont big = title->font();
    // The title font is double the default size and bold.
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    prompt_->setObjectName(QStringLiteral("LockPrompt"));
    prompt_->setAlignment(Qt::AlignCenter);
    prompt_->setWordWrap(true);

    field_->setObjectName(QStringLiteral("LockPassphrase"));
    field_->setEchoMode(QLineEdit::Password);
    // Caps the field's length at the passphrase limit.
    field_->setMaxLength(static_cast<int>(protect::kMaxPassphraseBytes));
    // Removes the context menu and text dragging, two ways the field's text could otherwise be
    // copied out.
    field_->setContextMenuPolicy(Qt::NoContextMenu);
    field_->setDragEnabled(false);
    field_->setFixedWidth(320);
    // The panel filters the field's events to let the window shortcuts through; see eventFilter.
    field_->installEventFilter(this);
    prompt_->setBuddy(field_);
    unlock_->setObjectName(QStringLiteral("UnlockButton"));
    unlock_->setAutoDefault(true);
    message_->setObjectName(QStringLiteral("LockMessage"));
    message_->setAlignment(Qt::AlignCenter);

    connect(field_, &QLineEdit::returnPressed, this, &LockPanel::UnlockAsked);
    connect(unlock_, &QPushButton::clicked, this, &LockPanel::UnlockAsked);
    // Editing the field clears any earlier failure message.
    connect(field_, &QLineEdit::textEdited, message_, &QLabel::clear);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(prompt_);
    layout->addWidget(field_, 0, Qt::AlignHCenter);
    layout->addWidget(unlock_, 0, Qt::AlignHCenter);
    layout->addWidget(message_);
    layout->addStretch(2);
    // Starts with the document-passphrase prompt and the field shown.
    Ask();
}

// The field's contents are wiped before the widget goes.
LockPanel::~LockPanel() { WipeField(*field_); }

QString LockPanel::TakePassphrase() { return TakeField(*field_); }

void LockPanel::SayWrong(const QString& why)
{
    const std::string_view wrong = protect::ProblemText(protect::Problem::WrongPassphrase);
    // An empty why means the passphrase was wrong. Either way the first letter is made a capital,
    // since a failure message may start in lower case.
    QString s = why.isEmpty() ? QString::fromUtf8(wrong.data(), static_cast<qsizetype>(wrong.size())) : why;
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    message_->setText(s + QStringLiteral(": el documento sigue bloqueado"));
    // Focus goes to the panel, whose focus proxy, set by Ask, passes it to the field or to the
    // button.
    setFocus();
}

void LockPanel::Ask(const QString& keyFile, bool withPassphrase)
{
    // Only the key file's name is shown, not its directory.
    const QString name = QFileInfo(keyFile).fileName();
    if (keyFile.isEmpty())
        prompt_->setText(QStringLiteral("Escriba la frase de paso del documento para desbloquearlo"));
    else if (withPassphrase)
        prompt_->setText(QStringLiteral("Escriba la frase de paso de la clave «%1» para desbloquearlo").arg(name));
    else
        prompt_->setText(
            QStringLiteral("Pulse «Desbloquear» para leer de nuevo la clave «%1», que no tiene frase de paso")
                .arg(name));
    // A key file without a passphrase hides the field, and focus then goes to the unlock button.
    field_->setVisible(withPassphrase);
    setFocusProxy(withPassphrase ? static_cast<QWidget*>(field_) : unlock_);
}

void LockPanel::Reset()
{
    WipeField(*field_);
    message_->clear();
}

bool LockPanel::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == field_ && e->type() == QEvent::ShortcutOverride &&
        windowKeys_.contains(QKeySequence(static_cast<QKeyEvent*>(e)->keyCombination()))) {
        // Ignoring the ShortcutOverride keeps the field from claiming the key, so the window's
        // shortcut fires: Ctrl+A opens a file rather than selecting the field's text.
        e->ignore(); // the window's shortcut has it
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void LockPanel::dragEnterEvent(QDragEnterEvent* e)
{
    // A drop only arrives if the enter event is accepted, so anything but a single local file is
    // refused here.
    if (!DroppedFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void LockPanel::dropEvent(QDropEvent* e)
{
    const QString path = DroppedFile(e->mimeData());
    if (path.isEmpty())
        return;
    e->acceptProposedAction();
    // The panel only reports the path; opening it is up to whoever listens.
    emit FileDropped(path);
}

} // namespace sigilo::ui
