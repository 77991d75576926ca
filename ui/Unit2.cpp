#include "Unit2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QProgressBar>

namespace sigilo::ui {

namespace {

const QString kEncryptLabel = QStringLiteral("Sigilo está encriptando el texto. Espere por favor...");
const QString kDecryptLabel = QStringLiteral("Sigilo está desencriptando el texto. Espere...");

} // namespace

TForm2::TForm2(QWidget* owner, RunKind kind)
    : QWidget(owner, Qt::Dialog), ProgressBar1(new QProgressBar(this)), Label1(new QLabel(this)),
      Label2(new QLabel(this))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Progreso de la encriptación"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setGeometry(318, 297, 423, 122);
    setFixedSize(423, 122);
    // The main window keeps the focus while the run shows its progress.
    setAttribute(Qt::WA_ShowWithoutActivating);

    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(56, 28, 313, 25);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(56, 64);
    Label1->setText(kind == RunKind::Encrypt ? kEncryptLabel : kDecryptLabel);
    Label1->adjustSize();

    // Sized to its text, so "100 %" is not cut off.
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(336, 64);
    Label2->setText(QStringLiteral("0%"));
    Label2->adjustSize();
}

void TForm2::Show(int percent)
{
    ProgressBar1->setValue(percent);
    Label2->setText(QStringLiteral("%1 %").arg(percent));
    Label2->adjustSize();
    repaint();
    // Let the window system map and expose the window; no input is handled,
    // so nothing else of the program runs meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm2::closeEvent(QCloseEvent* e)
{
    // The run closes this window itself when it is done.
    e->ignore();
}

} // namespace sigilo::ui
