/*
 * Builds the non-modal find and replace tool window: two fields, two options and a column of
 * action buttons whose clicks are re-emitted as the FindNext, FindPrevious, Replace and ReplaceAll
 * signals. When a signal fires, the receiver reads the texts and options through the getters. Open
 * switches between the two layouts by hiding or showing the replace row and its two buttons. The
 * destructor, SetText and Wipe overwrite field text through WipeField.
 */
#include "ui/dialogs/FindBox.h"

#include "ui/SecretText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sigilo::ui {
namespace {

// Action-role buttons emit only clicked and do not close the box. The object name lets each button
// be found by name.
QPushButton* MakeButton(QDialogButtonBox* box, const char* name, const QString& text)
{
    auto* b = box->addButton(text, QDialogButtonBox::ActionRole);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

FindBox::FindBox(QWidget* parent)
    : QDialog(parent, Qt::Tool), find_(new QLineEdit(this)),
      replaceLabel_(new QLabel(QStringLiteral("Reemplazar por:"), this)), replace_(new QLineEdit(this)),
      matchCase_(new QCheckBox(QStringLiteral("Coincidir mayúsculas y minúsculas"), this)),
      wholeWord_(new QCheckBox(QStringLiteral("Palabra completa"), this))
{
    setObjectName(QStringLiteral("FindBox"));
    find_->setObjectName(QStringLiteral("FindText"));
    replace_->setObjectName(QStringLiteral("ReplaceText"));
    matchCase_->setObjectName(QStringLiteral("MatchCase"));
    wholeWord_->setObjectName(QStringLiteral("WholeWord"));
    // With no context menu and no dragging, neither field offers its text through those paths.
    for (QLineEdit* field : {find_, replace_}) {
        field->setContextMenuPolicy(Qt::NoContextMenu);
        field->setDragEnabled(false);
    }

    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    next_ = MakeButton(buttons, "FindNextButton", QStringLiteral("Buscar siguiente"));
    previous_ = MakeButton(buttons, "FindPreviousButton", QStringLiteral("Buscar anterior"));
    replaceOne_ = MakeButton(buttons, "ReplaceButton", QStringLiteral("Reemplazar"));
    replaceAll_ = MakeButton(buttons, "ReplaceAllButton", QStringLiteral("Reemplazar todo"));
    auto* close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    // With auto-default off, a focused button does not take Enter away from next_.
    for (QPushButton* b : {next_, previous_, replaceOne_, replaceAll_, close})
        b->setAutoDefault(false);
    next_->setDefault(true); // Enter finds the next match
    connect(next_, &QPushButton::clicked, this, &FindBox::FindNext);
    connect(previous_, &QPushButton::clicked, this, &FindBox::FindPrevious);
    connect(replaceOne_, &QPushButton::clicked, this, &FindBox::Replace);
    connect(replaceAll_, &QPushButton::clicked, this, &FindBox::ReplaceAll);
    // Only Cerrar has the reject role, so it alone makes the button box emit rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    auto* findLabel = new QLabel(QStringLiteral("&Buscar:"), this);
    findLabel->setBuddy(find_);
    replaceLabel_->setBuddy(replace_);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(find_, 0, 1);
    fields->addWidget(replaceLabel_, 1, 0);
    fields->addWidget(replace_, 1, 1);
    fields->addWidget(matchCase_, 2, 0, 1, 2);
    fields->addWidget(wholeWord_, 3, 0, 1, 2);
    // The empty fifth row takes the spare height, which keeps the fields at the top.
    fields->setRowStretch(4, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

FindBox::~FindBox()
{
    WipeField(*find_);
    WipeField(*replace_);
}

void FindBox::Open(bool replace)
{
    setWindowTitle(replace ? QStringLiteral("Reemplazar") : QStringLiteral("Buscar"));
    replaceLabel_->setVisible(replace);
    replace_->setVisible(replace);
    replaceOne_->setVisible(replace);
    replaceAll_->setVisible(replace);
    // Sizing again after the visibility changes lets the box shrink when the replace row is
    // hidden.
    adjustSize();
    show();
    raise();
    activateWindow();
    find_->setFocus();
    find_->selectAll();
}

QString FindBox::Text() const { return find_->text(); }

void FindBox::SetText(const QString& text)
{
    // The old text is overwritten before setText replaces it.
    WipeField(*find_);
    find_->setText(text);
}

QString FindBox::Replacement() const { return replace_->text(); }

bool FindBox::MatchCase() const { return matchCase_->isChecked(); }

bool FindBox::WholeWord() const { return wholeWord_->isChecked(); }

void FindBox::Wipe()
{
    // The box is hidden first, then both texts are overwritten.
    reject();
    WipeField(*find_);
    WipeField(*replace_);
}

} // namespace sigilo::ui
