#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sigilo::ui {

// The box of Buscar and Reemplazar, beside the window: the text to find, its
// options, and (to replace) the text to put in its place. Enter finds the
// next match; Escape, like reject(), closes the box.
class FindBox final : public QDialog {
    Q_OBJECT
public:
    explicit FindBox(QWidget* parent);
    ~FindBox() override;

    // Shows the box to find, or to find and replace, its text selected.
    void Open(bool replace);
    [[nodiscard]] QString Text() const;
    void SetText(const QString& text);
    [[nodiscard]] QString Replacement() const;
    [[nodiscard]] bool MatchCase() const;
    [[nodiscard]] bool WholeWord() const;
    // Closes the box and overwrites both texts where they are held.
    void Wipe();

signals:
    void FindNext();
    void FindPrevious();
    void Replace();
    void ReplaceAll();

private:
    QLineEdit* find_;
    QLabel* replaceLabel_;
    QLineEdit* replace_;
    QCheckBox* matchCase_;
    QCheckBox* wholeWord_;
    QPushButton* next_;
    QPushButton* previous_;
    QPushButton* replaceOne_;
    QPushButton* replaceAll_;
};

} // namespace sigilo::ui
