#pragma once

#include <QWidget>

namespace sigilo::ui {

class EditorMemo;

// A help window. Closing it only hides it; it goes with its owner.
class TForm3 final : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* owner);

    EditorMemo* Memo1;

    // The help text, one entry a line.
    static const QStringList& HelpLines();
};

} // namespace sigilo::ui
