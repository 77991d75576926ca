#include "ui/SecretText.h"

#include "protect/SecureBytes.h"

#include <QLineEdit>

namespace sigilo::ui {
namespace {

// Zeros the buffer text's characters are in, from its allocation's start
// (a string erased at its front only moves its start) to its end. Written
// through whatever else shares it.
void WipeBuffer(const QString& text)
{
    if (text.capacity() == 0)
        return;
    const QChar* start = text.constData() - text.data_ptr().freeSpaceAtBegin();
    protect::SecureErase(const_cast<QChar*>(start), static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
}

} // namespace

void WipeText(QString& s)
{
    if (s.capacity() == 0)
        return;
    static_cast<void>(s.data()); // a buffer of its own, if it shared one
    WipeBuffer(s);
}

void WipeField(QLineEdit& field)
{
    // The field's text shares the field's own buffer: overwritten there,
    // before the field lets it go.
    WipeBuffer(field.text());
    field.setText(QString());
}

QString TakeField(QLineEdit& field)
{
    const QString held = field.text();
    QString text(held.constData(), held.size());
    WipeField(field);
    return text;
}

} // namespace sigilo::ui
