#pragma once

#include <QObject>
#include <QString>

namespace sigilo::ui {

// Says, once, that a secret could not be kept in locked memory. The failure
// may be met on a worker's thread; the notice comes on this object's own.
// While a key is being worked out the status bar is taken, so the notice
// waits until it is done.
class MemoryNotice final : public QObject {
    Q_OBJECT
public:
    explicit MemoryNotice(QObject* parent = nullptr);
    ~MemoryNotice() override;
    MemoryNotice(const MemoryNotice&) = delete;
    MemoryNotice& operator=(const MemoryNotice&) = delete;

    // Whether the status bar is free for it.
    void SetBusy(bool busy);

signals:
    void Said(const QString& text);

private:
    void Arrived();
    bool FBusy = false;
    bool FPending = false;
};

} // namespace sigilo::ui
