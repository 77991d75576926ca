// What locking a protected document costs in the window: Bloquear (no key
// derivation) and Desbloquear (one, at the default work factor) for
// documents of 1 MB and 10 MB of 60-byte lines, medians of five.
#include "tests/support/UiTestUtil.h"
#include "ui/Unit1.h"
#include "ui/editor/EditorText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString Document(qsizetype lines)
{
    QString text;
    text.reserve(lines * 61);
    for (qsizetype i = 0; i < lines; ++i) {
        if (i > 0)
            text += u'\n';
        for (qsizetype c = 0; c < 60; ++c)
            text += QChar(static_cast<char16_t>(u'a' + (i * 7 + c * 13) % 26));
    }
    return text;
}

double Milliseconds(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    QCoreApplication::processEvents();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString passphrase = QStringLiteral("frase de paso del banco");
    std::printf("%-10s %12s %14s\n", "document", "lock (ms)", "unlock (ms)");
    for (const qsizetype lines : {qsizetype{16384}, qsizetype{163840}}) {
        Harness h(sigilo::ui::KeyWork{}); // the default work factor
        sigilo::ui::SetEditorText(*h.memo(), Document(lines));
        h.dialogs.files = {dir.filePath(QStringLiteral("banco.age"))};
        h.dialogs.choices = {0}; // with a passphrase
        h.dialogs.passphrases = {passphrase, passphrase};
        h.ctrl(Qt::Key_G);
        if (!h.form->Protected()) {
            std::fprintf(stderr, "bench_lock: the document was not saved protected (%s)\n",
                         qUtf8Printable(h.dialogs.Kinds().join(u' ')));
            return 1;
        }
        auto* field = Part<QLineEdit>(*h.form, "LockPassphrase");
        std::vector<double> locks;
        std::vector<double> unlocks;
        for (int i = 0; i < 5; ++i) {
            locks.push_back(Milliseconds([&] { h.form->LockDocument(); }));
            field->setText(passphrase);
            unlocks.push_back(Milliseconds([&] { QTest::keyClick(field, Qt::Key_Return); }));
            if (h.form->Locked()) {
                std::fputs("bench_lock: the document did not unlock\n", stderr);
                return 1;
            }
        }
        std::printf("%7.1f MB %12.1f %14.1f\n", static_cast<double>(lines) * 61 / 1e6, Median(locks), Median(unlocks));
    }
    return 0;
}
