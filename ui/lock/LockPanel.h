#pragma once

#include <QKeySequence>
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sigilo::ui {

// What a locked window shows instead of the document: "Documento
// bloqueado", a masked field for the passphrase (the document's or its key
// file's) and "Desbloquear". A file dropped on it is offered to be opened,
// as on the editor.
class LockPanel final : public QWidget {
    Q_OBJECT
public:
    explicit LockPanel(QWidget* parent = nullptr);
    ~LockPanel() override;

    // The passphrase typed, in a string of its own (the caller wipes it);
    // the field's buffer is overwritten as it is taken.
    QString TakePassphrase();
    // Says the passphrase did not open the document, or why it did not open.
    void SayWrong(const QString& why = {});
    // Ready for a new lock: empty, nothing said.
    void Reset();
    // What unlocks: the document's passphrase (no key file named), the key
    // file's, or for a key file without one, the button alone.
    void Ask(const QString& keyFile = {}, bool withPassphrase = true);
    [[nodiscard]] QLineEdit* Field() const { return field_; }
    // The window's own shortcuts reach the window before the field takes
    // them (Ctrl+A is Open, not select all).
    void SetWindowShortcuts(QList<QKeySequence> keys) { windowKeys_ = std::move(keys); }

signals:
    void UnlockAsked();
    void FileDropped(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLabel* prompt_;
    QLineEdit* field_;
    QPushButton* unlock_;
    QLabel* message_;
    QList<QKeySequence> windowKeys_;
};

} // namespace sigilo::ui
