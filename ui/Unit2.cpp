#include "ui/Unit2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QRegion>
#include <QStyle>
#include <QStyleFactory>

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
    // Drawn in blocks, as on Windows: a short run repaints the bar at every
    // per-cent, and this style paints it several times faster than the others.
    if (QStyle* blocks = QStyleFactory::create(QStringLiteral("Windows"))) {
        blocks->setParent(this);
        ProgressBar1->setStyle(blocks);
    }

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(56, 64);
    Label1->setText(kind == RunKind::Encrypt ? kEncryptLabel : kDecryptLabel);
    Label1->adjustSize();

    // Sized to the longest text, so "100 %" is not cut off and a new one
    // never moves anything else.
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(336, 64);
    Label2->setText(QStringLiteral("100 %"));
    Label2->adjustSize();
    Label2->setText(QStringLiteral("0%"));
}

void TForm2::Show(int percent)
{
    ProgressBar1->setValue(percent);
    Label2->setText(QStringLiteral("%1 %").arg(percent));
    // Only what changed: on a short run the painting is most of the cost.
    repaint(QRegion(ProgressBar1->geometry()) + Label2->geometry());
    // Let the window system map and expose the window, and answer it while
    // the run lasts; no input is handled, so nothing else of the program
    // runs meanwhile.
    if (!FServed.isValid() || FServed.elapsed() >= 40) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        FServed.start();
    }
}

void TForm2::closeEvent(QCloseEvent* e)
{
    // The run closes this window itself when it is done.
    e->ignore();
}

} // namespace sigilo::ui
