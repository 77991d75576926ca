// Text that held a secret is overwritten where it lies, all of its buffer:
// characters erased from either end of it stay in the buffer until then.
#include "tests/ui/UiTests.h"

#include "ui/SecretText.h"
#include "ui/dialogs/FindBox.h"
#include "ui/dialogs/PasswordPrompt.h"
#include "ui/lock/LockPanel.h"

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Every character of s's buffer, from the start of its allocation to its end.
bool AllZero(const QString& s)
{
    const QChar* start = s.constData() - s.data_ptr().freeSpaceAtBegin();
    for (qsizetype i = 0; i < s.capacity(); ++i)
        if (start[i] != QChar(0))
            return false;
    return true;
}

// A field's text with characters erased at both ends: typed, then one taken
// from its front and one from its back.
void TypeAndErase(QLineEdit* field)
{
    QTest::keyClicks(field, QStringLiteral("secreto del campo"));
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Backspace);
}

// A widget with a field for a secret, and what takes the secret from it.
struct SecretField {
    std::unique_ptr<QWidget> widget;
    QLineEdit* field;
    std::function<void()> take;
};

} // namespace

Q_DECLARE_METATYPE(std::function<SecretField()>)

class TestSecretText : public QObject {
    Q_OBJECT
private slots:
    void aWipedTextLeavesNothingInItsBuffer();
    void aTakenFieldLeavesNothingInItsBuffer_data();
    void aTakenFieldLeavesNothingInItsBuffer();
};

void TestSecretText::aWipedTextLeavesNothingInItsBuffer()
{
    QString s = QStringLiteral("una frase de paso");
    s.reserve(64);
    s.remove(0, 4); // the front erased, as a field's Delete does
    s.chop(3);
    QCOMPARE(s, QStringLiteral("frase de p"));
    QVERIFY(s.data_ptr().freeSpaceAtBegin() > 0);
    sigilo::ui::WipeText(s);
    QVERIFY(AllZero(s));
}

void TestSecretText::aTakenFieldLeavesNothingInItsBuffer_data()
{
    QTest::addColumn<std::function<SecretField()>>("make");
    QTest::newRow("password prompt") << std::function<SecretField()>([] {
        auto prompt =
            std::make_unique<sigilo::ui::PasswordPrompt>(QStringLiteral("Contraseña"), QStringLiteral("Escriba"),
                                                         nullptr, sigilo::ui::PasswordPrompt::Kind::Passphrase);
        auto* p = prompt.get();
        return SecretField{std::move(prompt), p->Field(), [p] {
                               QString taken = p->TakeText();
                               sigilo::ui::WipeText(taken);
                           }};
    });
    QTest::newRow("lock panel") << std::function<SecretField()>([] {
        auto panel = std::make_unique<sigilo::ui::LockPanel>();
        auto* p = panel.get();
        return SecretField{std::move(panel), p->Field(), [p] {
                               QString taken = p->TakePassphrase();
                               sigilo::ui::WipeText(taken);
                           }};
    });
    for (const char* name : {"FindText", "ReplaceText"}) {
        QTest::addRow("find box, %s", name) << std::function<SecretField()>([name] {
            auto box = std::make_unique<sigilo::ui::FindBox>(nullptr);
            auto* b = box.get();
            box->Open(true);
            auto* field = b->findChild<QLineEdit*>(QLatin1String(name));
            return SecretField{std::move(box), field, [b] { b->Wipe(); }};
        });
    }
}

void TestSecretText::aTakenFieldLeavesNothingInItsBuffer()
{
    QFETCH(std::function<SecretField()>, make);
    SecretField secret = make();
    QVERIFY(secret.field);
    secret.widget->show();
    TypeAndErase(secret.field);
    // The field's own buffer, kept alive here to be looked at after.
    const QString held = secret.field->text();
    QCOMPARE(held, QStringLiteral("ecreto del camp"));
    QVERIFY(held.data_ptr().freeSpaceAtBegin() > 0);
    QVERIFY(held.data_ptr().freeSpaceAtEnd() > 0);
    secret.take();
    QVERIFY(secret.field->text().isEmpty());
    QVERIFY(AllZero(held));
}

SIGILO_UI_TEST(TestSecretText, "tst_secret_text");
#include "tst_secret_text.moc"
