#include "ui/lock/SecretCopies.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUuid>

namespace sigilo::ui {
namespace {

const QString kOurs = QStringLiteral("application/x-sigilo-copy");

// This run's own, so another program's copy is never taken for ours.
const QByteArray& RunMark()
{
    static const QByteArray mark = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    return mark;
}

} // namespace

QList<std::pair<QString, QByteArray>> SecretCopyMarks()
{
    return {{QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret")}, {kOurs, RunMark()}};
}

void ClearSecretCopies()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Where the window system tells who holds the clipboard, another
    // program's copy is not even read: that would wait for it.
    const QString platform = QGuiApplication::platformName();
    const bool toldOwner = platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            continue;
        const bool owner = mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
        if (toldOwner && !owner)
            continue;
        const QMimeData* held = clipboard->mimeData(mode);
        if (held && held->data(kOurs) == RunMark())
            clipboard->clear(mode);
    }
}

} // namespace sigilo::ui
