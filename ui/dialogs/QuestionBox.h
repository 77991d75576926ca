#pragma once

#include <QMessageBox>

namespace sigilo::ui {

// A box with Yes and No only. Neither Escape nor the window's close button
// answers it: the user must choose. reject() ends it with no answer (for the
// program, which must not choose for the user).
class QuestionBox final : public QMessageBox {
    Q_OBJECT
public:
    QuestionBox(Icon icon, const QString& caption, const QString& text, QWidget* parent);

    enum class Answer { Yes, No, None };
    [[nodiscard]] Answer Answered() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

} // namespace sigilo::ui
