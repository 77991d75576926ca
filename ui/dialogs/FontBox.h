#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QComboBox;
class QFontDialog;

namespace sigilo::ui {

// Qt's font picker with the sixteen basic colours under it, as one box:
// Return accepts the whole box and Escape cancels it, from any of its fields.
class FontBox final : public QDialog {
    Q_OBJECT
public:
    FontBox(const QFont& font, const QColor& color, QWidget* parent);

    [[nodiscard]] QFont Font() const;
    [[nodiscard]] QColor Color() const;

private:
    QFontDialog* fonts_;
    QComboBox* colors_;
};

} // namespace sigilo::ui
