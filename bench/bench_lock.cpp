// What locking a protected document costs in the window: Bloquear (no key
// derivation) and Desbloquear (one, at the default work factor) for
// documents of 1 MB and 10 MB of 60-byte lines, medians of five.
#include "bench/Median.h"
#include "bench/WindowBench.h"
#include "tests/support/UiTestUtil.h"
#include "ui/Unit1.h"
#include "ui/editor/EditorText.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using sigilo::bench::Document;
using sigilo::bench::Median;
using sigilo::bench::Milliseconds;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString passphrase = QStringLiteral("frase de paso del banco");
    std::printf("%-10s %12s %14s\n", "document", "lock (ms)", "unlock (ms)");
    for (const qsizetype lines : {qsizetype{16384}, qsizetype{163840}}) {
        Harness h(sigilo::ui::KeyWork{}); // the default work factor
        sigilo::ui::SetEditorText(*h.memo(), Document(lines, 60));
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
