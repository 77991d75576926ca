#pragma once

#include "document/CipherRun.h"

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace sigilo::ui {

// The progress window of a cipher run: made for one run and freed after it.
class TForm2 final : public QWidget, public ProgressView {
    Q_OBJECT
public:
    TForm2(QWidget* owner, RunKind kind);

    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QLabel* Label2;

    // Moves the bar, shows "N %" and repaints at once.
    void Show(int percent) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QElapsedTimer FServed; // since the window system's events were last handled
};

} // namespace sigilo::ui
