#pragma once

// What the window benchmarks share: their documents and their clock.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace sigilo::bench {

// lines lines of width letters each, separated by '\n'.
inline QString Document(qsizetype lines, qsizetype width)
{
    QString text;
    text.reserve(lines * (width + 1));
    for (qsizetype i = 0; i < lines; ++i) {
        if (i > 0)
            text += u'\n';
        for (qsizetype c = 0; c < width; ++c)
            text += QChar(static_cast<char16_t>(u'a' + (i * 7 + c * 13) % 26));
    }
    return text;
}

// Milliseconds for f, including the repaints it queued.
inline double Milliseconds(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    QCoreApplication::processEvents();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace sigilo::bench
