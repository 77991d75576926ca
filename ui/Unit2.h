#pragma once

#include "CipherRun.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace sigilo::ui {

// The progress window of a cipher run: made for one run and freed after it.
class TForm2 final : public QWidget, public ProgressView {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner);

    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QLabel* Label2;

    // ProgressView
    void SetLabel(std::string_view text) override;
    void SetPosition(int position) override;
    [[nodiscard]] int Position() const override;
    void SetPercentText(std::string_view text) override;
    void Repaint() override;

protected:
    void closeEvent(QCloseEvent* e) override;
};

} // namespace sigilo::ui
