#pragma once

#include <QObject>

namespace sigilo::ui {

// Lets a lock cancel the program's boxes: Shut rejects every dialog that is
// open, and every one shown until Reopen, as Cancel or Escape would. Boxes
// that are not QDialogs close themselves on Shutting.
class DialogGate final : public QObject {
    Q_OBJECT
public:
    DialogGate();
    ~DialogGate() override;
    DialogGate(const DialogGate&) = delete;
    DialogGate& operator=(const DialogGate&) = delete;

    void Shut();
    void Reopen() { shut_ = false; }
    [[nodiscard]] bool IsShut() const { return shut_; }

signals:
    void Shutting();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool shut_ = false;
};

} // namespace sigilo::ui
