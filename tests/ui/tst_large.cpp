// Large documents through the window: open, encipher, decipher, save.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include <QElapsedTimer>

class TestLarge : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
};

void TestLarge::roundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    // 10 MiB of 'x' with every 97th byte replaced by a letter, so the text is not one repeated
    // character; for example, byte 97 becomes 'a' + 97 % 26 = 't'.
    QByteArray line(qsizetype{10} * 1024 * 1024, 'x');
    for (qsizetype i = 0; i < line.size(); i += 97)
        line[i] = static_cast<char>('a' + i % 26);
    QTest::newRow("one line of 10 MB") << line;
    QByteArray many;
    many.reserve(qsizetype{2000000} * 6);
    // Every seventh line is "zz", and each line ends in CRLF; the reserve of 6 bytes per line
    // covers the longer "abcd\r\n".
    for (int i = 0; i < 2000000; ++i)
        many.append(i % 7 == 0 ? "zz\r\n" : "abcd\r\n");
    QTest::newRow("2,000,000 short lines") << many;
}

void TestLarge::roundTrip()
{
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("grande.txt"));
    const QString out = dir.filePath(QStringLiteral("guardado.txt"));
    QVERIFY(WriteBytes(in, file));
    Harness h;
    // Paths are handed out in order: the first to the open dialog, the second to the save dialog.
    h.dialogs.files = {in, out};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "message"}));
    const QString plain = h.text();
    // The window shows LF endings, so the text is shorter than the file by one character per CR;
    // all bytes are ASCII, so characters equal bytes.
    QCOMPARE(plain.size(), file.size() - file.count('\r'));
    h.ctrl(Qt::Key_E);
    QVERIFY(h.text() != plain);
    QCOMPARE(h.text().size(), plain.size());
    h.ctrl(Qt::Key_D);
    QVERIFY(h.text() == plain);
    h.ctrl(Qt::Key_G);
    // The saved file matching the input byte for byte shows that the CRLF endings are written
    // back.
    QVERIFY(ReadBytes(out) == file);
    QCOMPARE(h.dialogs.unexpected, 0);
}

SIGILO_UI_TEST(TestLarge, "tst_large");
#include "tst_large.moc"
