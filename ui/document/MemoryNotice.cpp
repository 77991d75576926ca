/*
 * Registers a report callback that, from any thread, queues Arrived on this object; Arrived holds
 * the notice back while busy, and SetBusy(false) replays it.
 */
#include "ui/document/MemoryNotice.h"

#include "protect/LockedMemory.h"

#include <QMetaObject>
#include <QPointer>

namespace sigilo::ui {

MemoryNotice::MemoryNotice(QObject* parent) : QObject(parent)
{
    // The guard turns a report that comes after this object is gone into nothing.
    QPointer<MemoryNotice> self(this);
    protect::SetUnlockedReport([self] {
        if (self)
            QMetaObject::invokeMethod(self.data(), &MemoryNotice::Arrived, Qt::QueuedConnection);
    });
}

MemoryNotice::~MemoryNotice() { protect::SetUnlockedReport({}); }

void MemoryNotice::SetBusy(bool busy)
{
    FBusy = busy;
    if (!FBusy && FPending)
        Arrived();
}

void MemoryNotice::Arrived()
{
    // While busy, the notice is remembered and nothing is said yet.
    FPending = FBusy;
    if (FPending)
        return;
    const std::string_view text = protect::kUnlockedText;
    QString said = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    said[0] = said[0].toUpper(); // a sentence of its own here
    emit Said(said);
}

} // namespace sigilo::ui
