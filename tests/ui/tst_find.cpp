// Buscar, Buscar siguiente y anterior, Reemplazar and Ir a la línea, in the
// document's lines, driven by keys and clicks.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"
#include "ui/dialogs/FindBox.h"
#include "ui/dialogs/QtDialogs.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>

using sigilo::ui::FindBox;
using sigilo::ui::MsgAnswer;

namespace {

// These status bar messages are compared with said() after searches.
const QString kNotFound = QStringLiteral("No se ha encontrado el texto buscado");
const QString kWrappedToStart = QStringLiteral("Búsqueda continuada desde el principio del documento");
const QString kWrappedToEnd = QStringLiteral("Búsqueda continuada desde el final del documento");

// A long line whose word "PALABRA" crosses the place where the line goes on
// in its second block.
QString AcrossARow()
{
    // The word starts kSegmentLength − 3 characters in. It therefore takes places N−3 to N+3 for N
    // = kSegmentLength: "PAL" lies before place N and "ABRA" after it.
    return QString(sigilo::ui::kSegmentLength - 3, u'a') + QStringLiteral("PALABRA") + QString(50, u'b') +
           QStringLiteral("\nfin");
}

// Types text into a field key by key, characters beyond ASCII as a key's text.
void TypeInto(QWidget* field, const QString& text)
{
    // QTest::keyClick with a char only maps ASCII to a key. Any other character is sent as an
    // unknown key that carries the character as its text.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(field, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A harness whose editor starts with the given text. idle() lets pending events settle before a
// test acts.
struct Window : Harness {
    explicit Window(const QString& text)
    {
        sigilo::ui::SetEditorText(*memo(), text);
        idle();
    }
    FindBox* box() const { return Part<FindBox>(*form, "FindBox"); }
    QLineEdit* field(const char* name) const { return Part<QLineEdit>(*box(), name); }
    // Opens the box by its key, the text typed and the options clicked.
    bool open(Qt::Key key, const QString& what, bool matchCase = false, bool wholeWord = false) const
    {
        ctrl(key);
        // If the find box never becomes the active window, false is returned so the caller's
        // QVERIFY fails instead of typing into the wrong widget.
        if (!QTest::qWaitForWindowActive(box()))
            return false;
        TypeInto(field("FindText"), what);
        // The box may keep its options from an earlier use, so each check box is clicked only when
        // its state differs from the one wanted. The click lands 4 pixels in, on the box itself.
        for (const auto& [name, on] : {std::pair{"MatchCase", matchCase}, std::pair{"WholeWord", wholeWord}}) {
            auto* option = Part<QCheckBox>(*box(), name);
            if (option->isChecked() != on)
                QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(4, option->height() / 2));
        }
        return true;
    }
    void closeBox() const
    {
        // Escape goes to whichever widget has focus, normally the box's field. The wait for the
        // main window is best effort, and its result is ignored.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(form.get());
        idle();
    }
    // The selection as places in the document's lines.
    std::pair<qsizetype, qsizetype> selection() const
    {
        // The editor's positions are converted to places in the text through ReadEditorContent, so
        // expectations can be written as character offsets in the plain text.
        const auto content = sigilo::ui::ReadEditorContent(*memo());
        const QTextCursor c = memo()->textCursor();
        return {sigilo::ui::TextPosition(content, c.selectionStart()),
                sigilo::ui::TextPosition(content, c.selectionEnd())};
    }
    // Puts an empty cursor at a place in the text, converting it back to an editor position with
    // DocumentPosition.
    void at(qsizetype place) const
    {
        const auto content = sigilo::ui::ReadEditorContent(*memo());
        QTextCursor c(memo()->document());
        c.setPosition(sigilo::ui::DocumentPosition(content, place, true));
        memo()->setTextCursor(c);
    }
    QString said() const { return form->statusBar()->currentMessage(); }
    void clickButton(const char* name) const { click(Part<QPushButton>(*box(), name)); }
};

using Places = std::pair<qsizetype, qsizetype>;

} // namespace

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void menuItems();
    void find_data();
    void find();
    void escapeClosesAndLeavesTheMatch();
    void nothingFoundChangesNothing();
    void replaceAll_data();
    void replaceAll();
    void replaceOneByOne();
    void aReplacementWithoutBytesIsRefused();
    void goToLine_data();
    void goToLine();
    void theLineBoxByKeys_data();
    void theLineBoxByKeys();
    void aProtectedDocumentsSearchIsWiped();
};

void TestFind::menuItems()
{
    Harness h;
    const QList<QAction*> items = Menu(*h.form, "Edicion1")->actions();
    QStringList texts;
    QStringList keys;
    for (const QAction* a : items) {
        if (a->isSeparator())
            continue;
        texts.append(a->text());
        keys.append(a->shortcut().toString());
    }
    // The first three non-separator items of the Edición menu are skipped, and the search items
    // must follow in this order.
    QCOMPARE(texts.mid(3), (QStringList{"Buscar...", "Buscar siguiente", "Buscar anterior", "Reemplazar...",
                                        QStringLiteral("Ir a la línea...")}));
    QCOMPARE(keys.mid(3), (QStringList{"Ctrl+B", "F3", "Shift+F3", "Ctrl+R", "Ctrl+T"}));
}

void TestFind::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<QString>("keys"); // after Return in the box: Escape, then these in the editor
    QTest::addColumn<Places>("found");
    QTest::addColumn<QString>("said");
    const QString across = AcrossARow();
    const qsizetype word = across.indexOf(QStringLiteral("PALABRA"));
    QTest::newRow("at the start") << "hola mundo" << qsizetype{0} << "hola" << false << false << "" << Places{0, 4}
                                  << "";
    QTest::newRow("at the end") << "uno dos\ntres" << qsizetype{0} << "tres" << false << false << "" << Places{8, 12}
                                << "";
    QTest::newRow("across a row boundary")
        << across << qsizetype{0} << "palabra" << false << false << "" << Places{word, word + 7} << "";
    // Starting at place 12, no "gato" follows, so the search wraps to places 0–4 and the status
    // bar reports that it continued from the start.
    QTest::newRow("wrap-around") << "gato perro gato" << qsizetype{12} << "gato" << false << false << "" << Places{0, 4}
                                 << kWrappedToStart;
    QTest::newRow("F3 finds the next") << "gato perro gato" << qsizetype{0} << "gato" << false << false << "F3"
                                       << Places{11, 15} << "";
    // Return finds 0–4 and the first F3 finds 11–15. The second F3 finds nothing after that, wraps
    // back to 0–4 and shows the wrap message.
    QTest::newRow("F3 wraps around") << "gato perro gato" << qsizetype{0} << "gato" << false << false << "F3 F3"
                                     << Places{0, 4} << kWrappedToStart;
    // From place 4, Return finds 6–8. The three Shift+F3 presses step to 3–5, then 0–2, then wrap
    // to 6–8 with the "from the end" message.
    QTest::newRow("Shift+F3 goes back and wraps") << "ab ab ab" << qsizetype{4} << "ab" << false << false
                                                  << "Shift+F3 Shift+F3 Shift+F3" << Places{6, 8} << kWrappedToEnd;
    QTest::newRow("case ignored") << "Hola hola" << qsizetype{0} << "hola" << false << false << "" << Places{0, 4}
                                  << "";
    QTest::newRow("case matched") << "Hola hola" << qsizetype{0} << "hola" << true << false << "" << Places{5, 9} << "";
    QTest::newRow("part of a word") << "casamiento casa" << qsizetype{0} << "casa" << false << false << ""
                                    << Places{0, 4} << "";
    QTest::newRow("whole word") << "casamiento casa" << qsizetype{0} << "casa" << false << true << "" << Places{11, 15}
                                << "";
    // The text is x, U+2400, y, U+240D, z, so the symbol U+240D sits at place 3 and the match is
    // 3–4.
    QTest::newRow("a control byte by its symbol")
        << QStringLiteral("x\u2400y\u240Dz") << qsizetype{0} << QStringLiteral("\u240D") << false << false << ""
        << Places{3, 4} << "";
}

void TestFind::find()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, from);
    QFETCH(QString, what);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(QString, keys);
    QFETCH(Places, found);
    QFETCH(QString, said);
    Window w(text);
    // The cursor is placed at the row's starting place before the box opens, and the search runs
    // from there.
    w.at(from);
    QVERIFY(w.open(Qt::Key_B, what, matchCase, wholeWord));
    // Return in the find field runs the search while the box stays open.
    QTest::keyClick(w.field("FindText"), Qt::Key_Return);
    if (!keys.isEmpty()) {
        w.closeBox();
        for (const QString& key : keys.split(u' '))
            w.keys(QKeySequence(key));
    }
    QCOMPARE(w.selection(), found);
    QCOMPARE(w.said(), said);
    QCOMPARE(w.text(), text);
    // Searching only moves the selection, so the editor must have nothing to undo afterwards.
    QVERIFY(!w.memo()->document()->isUndoAvailable());
    if (QTest::currentDataTag() == QByteArray("across a row boundary")) {
        // The match takes the end of one block and the start of the next.
        const QTextCursor c = w.memo()->textCursor();
        QVERIFY(w.memo()->document()->findBlock(c.selectionStart()) !=
                w.memo()->document()->findBlock(c.selectionEnd()));
        QCOMPARE(sigilo::ui::SelectedLines(c), QStringLiteral("PALABRA"));
    }
}

void TestFind::escapeClosesAndLeavesTheMatch()
{
    Window w(QStringLiteral("uno dos tres"));
    QVERIFY(w.open(Qt::Key_B, QStringLiteral("dos")));
    QTest::keyClick(w.field("FindText"), Qt::Key_Return);
    QVERIFY(w.box()->isVisible());
    w.closeBox();
    QVERIFY(!w.box()->isVisible());
    QCOMPARE(w.selection(), (Places{4, 7}));
    // Once the box closes, the editor must have focus again, so that the typed "2" below replaces
    // the selected "dos".
    QCOMPARE(QApplication::focusWidget(), w.memo());
    // The editor takes keys again: the match is typed over.
    w.type(QStringLiteral("2"));
    QCOMPARE(w.text(), QStringLiteral("uno 2 tres"));
    // Opened again, it offers the last text selected.
    w.ctrl(Qt::Key_B);
    QVERIFY(QTest::qWaitForWindowActive(w.box()));
    QCOMPARE(w.field("FindText")->selectedText(), QStringLiteral("dos"));
    w.box()->reject(); // as a lock closes it
    QVERIFY(!w.box()->isVisible());
}

void TestFind::nothingFoundChangesNothing()
{
    Window w(QStringLiteral("uno dos"));
    w.at(2);
    QVERIFY(w.open(Qt::Key_R, QStringLiteral("zzz")));
    // The replacement is typed so that the Replace All below has something to put in place, yet
    // the text must still stay unchanged.
    TypeInto(w.field("ReplaceText"), QStringLiteral("x"));
    QTest::keyClick(w.field("FindText"), Qt::Key_Return);
    QCOMPARE(w.said(), kNotFound);
    // With nothing found, the cursor stays where it was, at place 2 with no selection.
    QCOMPARE(w.selection(), (Places{2, 2}));
    w.clickButton("ReplaceAllButton");
    QCOMPARE(w.said(), kNotFound);
    QCOMPARE(w.text(), QStringLiteral("uno dos"));
    QVERIFY(!w.memo()->document()->isUndoAvailable());
}

void TestFind::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<QString>("said");
    const QString across = AcrossARow();
    QTest::newRow("at the start and the end") << "uno dos uno"
                                              << "uno" << false << false << "1"
                                              << "1 dos 1"
                                              << "Se han reemplazado 2 coincidencias";
    QTest::newRow("across a row boundary") << across << "PALABRA" << false << false << "voz"
                                           << QString(across).replace(QStringLiteral("PALABRA"), QStringLiteral("voz"))
                                           << "Se ha reemplazado 1 coincidencia";
    QTest::newRow("case matched") << "Hola hola"
                                  << "hola" << true << false << "adiós"
                                  << "Hola adiós"
                                  << "Se ha reemplazado 1 coincidencia";
    QTest::newRow("case ignored") << "Hola hola"
                                  << "hola" << false << false << "adiós"
                                  << "adiós adiós"
                                  << "Se han reemplazado 2 coincidencias";
    QTest::newRow("whole word") << "casa casamiento\ncasa"
                                << "casa" << false << true << "hogar"
                                << "hogar casamiento\nhogar"
                                << "Se han reemplazado 2 coincidencias";
    // Replacing with an empty string removes both dashes, and the count still reports 2
    // replacements.
    QTest::newRow("by nothing") << "a-b-c"
                                << "-" << false << false << ""
                                << "abc"
                                << "Se han reemplazado 2 coincidencias";
}

void TestFind::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(QString, replacement);
    QFETCH(QString, replaced);
    QFETCH(QString, said);
    Window w(text);
    QVERIFY(w.open(Qt::Key_R, what, matchCase, wholeWord));
    TypeInto(w.field("ReplaceText"), replacement);
    w.clickButton("ReplaceAllButton");
    QCOMPARE(w.text(), replaced);
    QCOMPARE(w.said(), said);
    // The line count panel must follow the new text: one more than the number of line breaks.
    QCOMPARE(w.panel(2), QStringLiteral("Número de Lineas: %1").arg(replaced.count(u'\n') + 1));
    // One Undo gives the old text back.
    w.closeBox();
    // A single Ctrl+Z undoes the whole Replace All at once. The second Ctrl+Z here brings the
    // replaced text back, so a repeated Ctrl+Z works as redo.
    w.ctrl(Qt::Key_Z);
    QCOMPARE(w.text(), text);
    w.ctrl(Qt::Key_Z);
    QCOMPARE(w.text(), replaced);
}

void TestFind::replaceOneByOne()
{
    Window w(QStringLiteral("a b a"));
    QVERIFY(w.open(Qt::Key_R, QStringLiteral("a")));
    TypeInto(w.field("ReplaceText"), QStringLiteral("xy"));
    w.clickButton("ReplaceButton"); // finds the first
    QCOMPARE(w.text(), QStringLiteral("a b a"));
    QCOMPARE(w.selection(), (Places{0, 1}));
    w.clickButton("ReplaceButton"); // replaces it, finds the next
    QCOMPARE(w.text(), QStringLiteral("xy b a"));
    // After "a" becomes "xy", the text reads "xy b a", so the next "a" is at places 5–6.
    QCOMPARE(w.selection(), (Places{5, 6}));
    w.clickButton("ReplaceButton");
    QCOMPARE(w.text(), QStringLiteral("xy b xy"));
    // The third click replaces the last "a". It then finds no further match and reports that
    // nothing was found.
    QCOMPARE(w.said(), kNotFound);
}

void TestFind::aReplacementWithoutBytesIsRefused()
{
    Window w(QStringLiteral("uno"));
    QVERIFY(w.open(Qt::Key_R, QStringLiteral("uno")));
    // U+4E2D is typed as the replacement. Replace All must refuse it with a status message and
    // leave the text as it was.
    TypeInto(w.field("ReplaceText"), QStringLiteral("\u4e2d"));
    w.clickButton("ReplaceAllButton");
    QCOMPARE(w.text(), QStringLiteral("uno"));
    QVERIFY(w.said().startsWith(QStringLiteral("El texto de reemplazo tiene caracteres que Sigilo no admite")));
}

void TestFind::goToLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("offered"); // the line the cursor was on, and the count
    QTest::addColumn<qsizetype>("place");
    const QString longLine(3 * sigilo::ui::kSegmentLength + 5, u'z');
    QTest::newRow("first line") << "uno\ndos\ntres" << qsizetype{9} << 1 << "3 de 3" << qsizetype{0};
    QTest::newRow("last line") << "uno\ndos\ntres" << qsizetype{0} << 3 << "1 de 3" << qsizetype{8};
    QTest::newRow("lines, not rows") << longLine + "\nx\ny" << longLine.size() + 3 << 3 << "3 de 3"
                                     << longLine.size() + 3;
    QTest::newRow("after a long line") << longLine + "\nx\ny" << qsizetype{2000} << 2 << "1 de 3"
                                       << longLine.size() + 1;
    // An empty document still counts as one line, so the box offers "1 de 1".
    QTest::newRow("an empty document") << "" << qsizetype{0} << 1 << "1 de 1" << qsizetype{0};
}

void TestFind::goToLine()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, from);
    QFETCH(int, line);
    QFETCH(QString, offered);
    QFETCH(qsizetype, place);
    Window w(text);
    w.at(from);
    // The stub answers the line dialog with the row's line number.
    w.dialogs.lines = {static_cast<std::size_t>(line)};
    w.ctrl(Qt::Key_T);
    // Only the line dialog may appear, and its text must show the cursor's line and the line
    // count.
    QCOMPARE(w.dialogs.Kinds(), QStringList{"line"});
    QCOMPARE(w.dialogs.calls.first().text, offered);
    QCOMPARE(w.selection(), (Places{place, place}));
    QCOMPARE(w.text(), text);
}

void TestFind::theLineBoxByKeys_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer"); // 0: cancelled
    QTest::newRow("Return") << "7" << static_cast<int>(Qt::Key_Return) << 7;
    QTest::newRow("Escape") << "7" << static_cast<int>(Qt::Key_Escape) << 0;
    QTest::newRow("no more digits than the count takes") << "99" << static_cast<int>(Qt::Key_Return) << 9;
}

void TestFind::theLineBoxByKeys()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, answer);
    QString title;
    QString label;
    // InputLineNumber blocks in the dialog's own event loop. A zero timer therefore runs only once
    // that dialog is up, and then works it by keys.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        label = box->labelText();
        auto* field = box->findChild<QSpinBox*>();
        QVERIFY(field);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, static_cast<Qt::Key>(key));
        // If the keys left the dialog open, it is rejected so that the blocking call returns and
        // the test cannot hang.
        if (box->isVisible())
            box->reject();
    });
    sigilo::ui::QtDialogs dialogs;
    // Asked with 3 and 12, the label must show the range 1 to 12.
    const std::optional<std::size_t> line = dialogs.InputLineNumber(nullptr, 3, 12);
    QCOMPARE(title, QStringLiteral("Ir a la línea"));
    QCOMPARE(label, QStringLiteral("Número de línea (1 - 12):"));
    // value_or(0) turns a cancelled dialog into 0, matching the answer column. In the "99" row, 99
    // is above the maximum of 12, so the second 9 is refused and the answer is 9.
    QCOMPARE(line.value_or(0), static_cast<std::size_t>(answer));
}

void TestFind::aProtectedDocumentsSearchIsWiped()
{
    QTemporaryDir dir;
    Window w(QStringLiteral("la clave es girasol"));
    w.dialogs.files = {dir.filePath(QStringLiteral("secreto.age"))};
    w.dialogs.choices = {0}; // with a passphrase
    w.dialogs.passphrases = {QStringLiteral("frase"), QStringLiteral("frase")};
    w.ctrl(Qt::Key_G);
    // Saving with a passphrase leaves the form marked Protected.
    QVERIFY(w.form->Protected());
    QVERIFY(w.open(Qt::Key_R, QStringLiteral("girasol")));
    TypeInto(w.field("ReplaceText"), QStringLiteral("tulipán"));
    QTest::keyClick(w.field("FindText"), Qt::Key_Return);
    // In "la clave es girasol", "girasol" takes places 12 to 19.
    QCOMPARE(w.selection(), (Places{12, 19}));
    // Copies sharing the fields' buffers: what a wipe overwrites.
    const QString found = w.field("FindText")->text();
    const QString replacement = w.field("ReplaceText")->text();
    w.dialogs.answers = {MsgAnswer::No};
    // Ctrl+N with No queued for the box that asks first. Afterwards the form must no longer be
    // Protected, and the find box must be closed.
    w.ctrl(Qt::Key_N);
    QVERIFY(!w.form->Protected());
    QVERIFY(!w.box()->isVisible());
    QVERIFY(w.field("FindText")->text().isEmpty());
    QVERIFY(w.field("ReplaceText")->text().isEmpty());
    // "girasol" and "tulipán" are both 7 characters long. The copies made earlier share the
    // fields' storage, so seeing seven zero characters proves that the wipe overwrote that storage
    // in place rather than just clearing the fields.
    QCOMPARE(found, QString(7, QChar(0)));
    QCOMPARE(replacement, QString(7, QChar(0)));
    // With nothing to find, F3 opens the box.
    w.keys(QKeySequence(Qt::Key_F3));
    QVERIFY(QTest::qWaitForWindowActive(w.box()));
    w.box()->reject();
}

SIGILO_UI_TEST(TestFind, "tst_find");
#include "tst_find.moc"
