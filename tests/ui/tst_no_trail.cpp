// The window's road leaves no trail: with HOME and the XDG folders pointing
// at an empty folder, nothing is written there (no dialog history, no recent
// files, no settings), whatever the program and Qt's own dialogs do.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "ui/AppSetup.h"

#include <QDirIterator>
#include <QFileDialog>
#include <QFontDialog>

#include <cstdlib>

namespace {

QString g_home;

QStringList Everything(const QString& dir)
{
    QStringList all;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all.append(it.next());
    return all;
}

} // namespace

class TestNoTrail : public QObject {
    Q_OBJECT
private slots:
    void theRoadWritesNothingOutsideTheSavedFiles();
};

void TestNoTrail::theRoadWritesNothingOutsideTheSavedFiles()
{
    sigilo::ui::SetUpApplication(*qApp);
    QTemporaryDir work;
    const QString saved = work.filePath(QStringLiteral("carta.txt"));
    const QString key = work.filePath(QStringLiteral("clave.age"));
    const QString forKey = work.filePath(QStringLiteral("carta.age"));
    {
        Harness h;
        h.typeLines({QStringLiteral("una carta"), QStringLiteral("privada")});
        h.ctrl(Qt::Key_E);
        h.dialogs.files = {saved, saved};
        h.ctrl(Qt::Key_G);
        h.dialogs.answers = {sigilo::ui::MsgAnswer::No};
        h.ctrl(Qt::Key_A);
        h.ctrl(Qt::Key_D);
        QCOMPARE(h.text(), QStringLiteral("una carta\nprivada"));
        // A key made, the letter saved for it and opened again with it.
        h.dialogs.files = {key};
        h.dialogs.passphrases = {QStringLiteral("la de la clave"), QStringLiteral("la de la clave")};
        QTest::keyClick(h.form.get(), Qt::Key_C, Qt::AltModifier); // Claves
        Harness::idle();
        QTest::keyClick(Menu(*h.form, "Claves1"), Qt::Key_Return); // Crear mi clave...
        Harness::idle();
        QCOMPARE(h.dialogs.shownRecipients.size(), 1);
        h.dialogs.files = {forKey};
        h.dialogs.choices = {1};
        h.dialogs.recipientAnswers = {{sigilo::ui::RecipientsAction::Protect, h.dialogs.shownRecipients[0]}};
        h.ctrl(Qt::Key_G);
        h.dialogs.answers = {sigilo::ui::MsgAnswer::No};
        h.dialogs.files = {forKey};
        h.ctrl(Qt::Key_A);
        QCOMPARE(h.text(), QStringLiteral("una carta\nprivada"));
        QCOMPARE(h.dialogs.unexpected, 0);
        // Qt's own dialogs, as the real ones are made and put away.
        {
            QFileDialog dialog(h.form.get(), QStringLiteral("Abrir"), work.path());
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.show();
            dialog.selectFile(saved);
            Harness::idle();
            static_cast<QDialog&>(dialog).accept();
        }
        {
            QFontDialog font(h.form.get());
            font.setOption(QFontDialog::DontUseNativeDialog);
            font.show();
            Harness::idle();
            font.accept();
        }
    }
    Harness::idle();
    QCOMPARE(Everything(g_home), QStringList());
    QVERIFY(QFile::exists(saved));
    QCOMPARE(Entries(work.path()), (QStringList{"carta.age", "carta.txt", "clave.age"}));
}

// An empty home for the whole run, set before Qt looks at it.
static void UseEmptyHome()
{
    static QTemporaryDir home;
    g_home = home.path();
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const QByteArray path =
            var == std::string_view("HOME")
                ? home.path().toLocal8Bit()
                : (home.path() + QStringLiteral("/") + QString::fromLatin1(var).toLower()).toLocal8Bit();
        ::setenv(var, path.constData(), 1);
    }
}

SIGILO_UI_TEST(TestNoTrail, "tst_no_trail", UseEmptyHome);

#include "tst_no_trail.moc"
