#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

namespace sigilo::ui {

// Milliseconds of a clock that goes on while the machine is suspended.
using BootClock = std::function<std::int64_t()>;
// CLOCK_BOOTTIME's.
[[nodiscard]] std::int64_t BootTimeMs();

// Says Idle once no key or mouse input has reached any of the program's
// windows for a while. The time is the boot clock's, so a suspend counts:
// on waking, a spell that has passed is said at the next look.
class IdleWatch final : public QObject {
    Q_OBJECT
public:
    // lookEvery: how often the clock is read.
    explicit IdleWatch(BootClock clock = BootTimeMs, std::chrono::milliseconds lookEvery = std::chrono::seconds(1),
                       QObject* parent = nullptr);
    ~IdleWatch() override;
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

    // 0 turns it off. The spell starts again now.
    void SetSpell(std::chrono::milliseconds spell);
    [[nodiscard]] std::chrono::milliseconds Spell() const { return spell_; }
    // Reads the clock now, as the watch does every lookEvery, and says Idle
    // if the spell has passed.
    void Look();

signals:
    void Idle();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    BootClock clock_;
    QTimer look_;
    std::chrono::milliseconds spell_{0};
    std::int64_t last_ = 0; // the last input, or the last Idle
};

} // namespace sigilo::ui
