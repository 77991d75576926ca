/*
 * Tests RunDocument and RunStream as they drive LineCipher over a line store or a line stream.
 * They check the progress percentages shown, that each line is enciphered by its own index, and
 * that the uncounted final empty line is kept. They also check that a failed run leaves the lines
 * as they were and that a stream gives the same lines and progress as a whole document. The last
 * tests check that a UTF-8 document enciphers to the same characters as its Windows-1252 form, and
 * that a character outside Windows-1252 stops the run with line, column and cause.
 */
#include "document/CipherRun.h"

#include "document/Failure.h"
#include "document/TextCodec.h"
#include "tests/support/DocumentSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using sigilo::LineCipher;
using sigilo::RunDocument;
using sigilo::RunKind;
using Lines = std::vector<std::string>;

namespace {

// Turns each repaint into "N %" and stores it in order, so a test can compare the whole sequence
// shown.
class RecordingView final : public sigilo::ProgressView {
public:
    void Show(int percent) override { shown.push_back(std::to_string(percent) + " %"); }

    std::vector<std::string> shown;
};

// Returns "linea 0" up to "linea n-1". Distinct lines let a mix-up of indexes show.
Lines Numbered(std::size_t n)
{
    Lines lines;
    for (std::size_t i = 0; i < n; ++i)
        lines.push_back("linea " + std::to_string(i));
    return lines;
}

} // namespace

// Cases at exactly half: 1/8 = 12.5 gives 12, 3/8 = 37.5 gives 38 and 5/200 = 2.5 gives 2. 199/200
// = 99.5 gives 100, while 198/199 ≈ 99.497 gives 99. 0/0 gives 0.
TEST(CipherRun, ProgressPositionRoundsHalfToEven)
{
    struct Case {
        std::uint64_t done, total;
        int position;
    };
    const Case cases[] = {{0, 8, 0},      {1, 8, 12},      {3, 8, 38}, {5, 8, 62},  {7, 8, 88},  {2, 3, 67}, {1, 6, 17},
                          {198, 199, 99}, {199, 200, 100}, {0, 0, 0},  {1, 200, 0}, {3, 200, 2}, {5, 200, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(sigilo::ProgressPosition(c.done, c.total), c.position) << c.done << "/" << c.total;
}

// For n lines the expected labels are ProgressPosition(i, n) for i = 0 to n-1, so 100 % never
// shows here. For 3 lines that is 0, 1/3 rounded to 33 and 2/3 rounded to 67.
TEST(CipherRun, LabelsShownForSmallDocuments)
{
    const std::pair<std::size_t, std::vector<std::string>> cases[] = {
        {1, {"0 %"}},
        {3, {"0 %", "33 %", "67 %"}},
        {4, {"0 %", "25 %", "50 %", "75 %"}},
        {6, {"0 %", "17 %", "33 %", "50 %", "67 %", "83 %"}},
        {8, {"0 %", "12 %", "25 %", "38 %", "50 %", "62 %", "75 %", "88 %"}},
    };
    for (const auto& [n, expected] : cases) {
        Lines lines = Numbered(n);
        sigilo::support::VectorLineStore store(lines);
        RecordingView view;
        ASSERT_NO_THROW(RunDocument(RunKind::Encrypt, LineCipher(), store, view));
        EXPECT_EQ(view.shown, expected) << n << " lines";
    }
}

TEST(CipherRun, LargeDocumentRepaintsOnlyWhenTheValueChanges)
{
    // Every value from 0 % to 100 % is shown once, 101 repaints. Each of the other 99899 lines
    // would repeat a value already shown.
    Lines lines(100000, "x");
    sigilo::support::VectorLineStore store(lines);
    RecordingView view;
    ASSERT_NO_THROW(RunDocument(RunKind::Encrypt, LineCipher(), store, view));
    ASSERT_EQ(view.shown.size(), 101u);
    EXPECT_EQ(view.shown.front(), "0 %");
    EXPECT_EQ(view.shown.back(), "100 %");
}

TEST(CipherRun, EmptyDocumentMovesNothing)
{
    // The single empty line of an empty file counts as zero lines, so nothing is shown and nothing
    // changes.
    Lines lines{""};
    sigilo::support::VectorLineStore store(lines);
    RecordingView view;
    ASSERT_NO_THROW(RunDocument(RunKind::Decrypt, LineCipher(), store, view));
    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(lines, Lines{""});
}

TEST(CipherRun, EnciphersEachLineByIndexAndKeepsTheFinalBreak)
{
    // Five counted lines and the empty final one that stands for the last break.
    Lines lines{"uno", "", "tres", "", "cinco", ""}; // text ending with a break
    const Lines plain = lines;
    LineCipher cipher;
    sigilo::support::VectorLineStore store(lines);
    RecordingView view;
    ASSERT_NO_THROW(RunDocument(RunKind::Encrypt, cipher, store, view));
    ASSERT_EQ(lines.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(lines[i], cipher.EncryptLine(plain[i], i));
    EXPECT_EQ(view.shown.size(), 5u); // five lines, the final empty one not counted

    // Deciphering the same store with the same cipher restores the plain lines.
    ASSERT_NO_THROW(RunDocument(RunKind::Decrypt, cipher, store, view));
    EXPECT_EQ(lines, plain);
}

TEST(CipherRun, EveryLineOfAHugeDocumentIsProcessed)
{
    // More lines than a 16-bit counter reaches; line 65536 has phase 0 again.
    Lines lines(70001, "mismo texto");
    LineCipher cipher;
    sigilo::support::VectorLineStore store(lines);
    RecordingView view;
    ASSERT_NO_THROW(RunDocument(RunKind::Encrypt, cipher, store, view));
    EXPECT_EQ(lines[65536], lines[0]);
    EXPECT_EQ(lines[70000], cipher.EncryptLine("mismo texto", 70000));
    EXPECT_NE(lines[70000], "mismo texto");
}

// Enciphering twice leaves text that one decipher does not undo, so runs have to be undone one by
// one.
TEST(CipherRun, TwiceNeedsTwoDeciphers)
{
    Lines lines{"hola", "adios"};
    const Lines plain = lines;
    LineCipher cipher;
    sigilo::support::VectorLineStore store(lines);
    RecordingView view;
    RunDocument(RunKind::Encrypt, cipher, store, view);
    RunDocument(RunKind::Encrypt, cipher, store, view);
    RunDocument(RunKind::Decrypt, cipher, store, view);
    EXPECT_NE(lines, plain);
    RunDocument(RunKind::Decrypt, cipher, store, view);
    EXPECT_EQ(lines, plain);
}

namespace {

// Fails on reading one chosen line, or on commit.
class FailingStore final : public sigilo::LineStore {
public:
    // A failAt of SIZE_MAX never fails a read but throws bad_alloc on Commit.
    FailingStore(Lines& lines, std::size_t failAt) : inner_(lines), failAt_(failAt) {}
    [[nodiscard]] std::size_t LineCount() const override { return inner_.LineCount(); }
    std::string_view ReadLine(std::size_t i) override
    {
        // Only reading line failAt throws. Lines before it have already been read and written by
        // then.
        if (i == failAt_)
            throw std::runtime_error("disco roto");
        return inner_.ReadLine(i);
    }
    // Writes pass straight to the wrapped store. The unchanged lines checked at 372 depend on when
    // that store applies them.
    void WriteLine(std::size_t i, std::string_view line) override { inner_.WriteLine(i, line); }
    void Commit() override
    {
        if (failAt_ == SIZE_MAX)
            throw std::bad_alloc();
        inner_.Commit();
    }

private:
    sigilo::support::VectorLineStore inner_;
    std::size_t failAt_;
};

} // namespace

// The failure comes at the first line, a middle line, the last line or on commit. Each time the
// cause shown must come from the exception and the lines must be untouched.
TEST(CipherRun, AFailureLeavesTheDocumentAsItWas)
{
    for (std::size_t failAt : {std::size_t{0}, std::size_t{5}, std::size_t{9}, SIZE_MAX}) {
        Lines lines = Numbered(10);
        const Lines before = lines;
        FailingStore store(lines, failAt);
        RecordingView view;
        std::string cause;
        try {
            RunDocument(RunKind::Encrypt, LineCipher(), store, view);
        } catch (...) {
            cause = sigilo::CurrentFailureCause();
        }
        // bad_alloc is shown as the memory message, and runtime_error as its own text.
        EXPECT_EQ(cause, failAt == SIZE_MAX ? "No hay memoria suficiente" : "disco roto");
        EXPECT_EQ(lines, before) << "failed at " << failAt;
    }
}

namespace {

// A document's lines handed out one by one, and what came back.
class VectorLineStream final : public sigilo::LineStream {
public:
    explicit VectorLineStream(Lines lines) : in_(std::move(lines)) {}
    // Returns false once all lines have been handed out.
    bool Next(std::string& line) override
    {
        if (next_ == in_.size())
            return false;
        // Requires every line handed out to have been Put back before the next one is asked for.
        EXPECT_EQ(out.size(), next_) << "a line asked for before the last was given back";
        line = in_[next_++];
        return true;
    }
    void Put(std::string_view line) override { out.emplace_back(line); }

    Lines out;

private:
    Lines in_;
    std::size_t next_ = 0;
};

} // namespace

// The documents cover an empty one, a single line, a final break, 70001 lines past the 16-bit
// range, and a 100000-byte line ending in CR followed by a lone zero byte.
TEST(CipherRun, AStreamOfLinesComesOutAsTheWholeDocumentDoes)
{
    const Lines documents[] = {{""},
                               {"uno"},
                               {"uno", ""},
                               {"uno", "", "tres", "", "cinco", ""},
                               Numbered(9),
                               Lines(70001, "mismo texto"),
                               {std::string(100000, 'x') + "\r", std::string(1, '\0'), "fin"}};
    for (const auto& document : documents) {
        for (const RunKind kind : {RunKind::Encrypt, RunKind::Decrypt}) {
            Lines whole = document;
            sigilo::support::VectorLineStore store(whole);
            RecordingView wholeView;
            RunDocument(kind, LineCipher(), store, wholeView);

            VectorLineStream stream(document);
            RecordingView streamView;
            // Given the counted number of lines, the stream must repaint exactly as the
            // whole-document run did.
            sigilo::RunStream(kind, LineCipher(), stream, sigilo::support::LineCount(document), streamView);
            EXPECT_EQ(stream.out, whole) << document.size() << " lines";
            EXPECT_EQ(streamView.shown, wholeView.shown) << document.size() << " lines";

            VectorLineStream uncounted(document);
            RecordingView none;
            // With a count of 0 no progress is shown, but the lines must come out the same.
            sigilo::RunStream(kind, LineCipher(), uncounted, 0, none);
            EXPECT_EQ(uncounted.out, whole);
            EXPECT_TRUE(none.shown.empty());
        }
    }
}

namespace {

using sigilo::Encoding;

// Spanish text with Windows-1252's own characters, in UTF-8, with LF ends.
const std::string kUtf8Plain = "El a\xc3\xb1o \xe2\x80\x9c" "bueno\xe2\x80\x9d: 3 \xe2\x82\xac\n"
                               "\xc2\xbf" "Ma\xc3\xb1" "ana? \xc2\xa1S\xc3\xad!\tfin\n"
                               "\n"
                               "\xc3\x91u \xc5\x93 \xe2\x84\xa2\n";

} // namespace

TEST(CipherRun, AUtf8DocumentEnciphersToTheSameCharactersAsAWindows1252One)
{
    LineCipher cipher;
    // The same explicitly set parameters serve both the UTF-8 run and the Windows-1252 run.
    cipher.SetParams({10, 2, 5, 3});
    const auto asUtf8 = sigilo::support::OpenText(kUtf8Plain, Encoding::Utf8);
    // The same text as a Windows-1252 file.
    auto cp1252 = asUtf8;
    cp1252.shape = asUtf8.shape.SavedAs(Encoding::Windows1252);
    const std::string cp1252File = sigilo::support::SaveText(cp1252);

    const std::string enciphered = sigilo::support::RunOverText(RunKind::Encrypt, cipher, kUtf8Plain, Encoding::Utf8);
    const std::string enciphered1252 = sigilo::support::RunOverFile(RunKind::Encrypt, cipher, cp1252File);
    // The results are compared as decoded lines, because the two files hold the same characters in
    // different bytes.
    EXPECT_EQ(sigilo::support::OpenText(enciphered, Encoding::Utf8).lines,
              sigilo::support::OpenText(enciphered1252, Encoding::Windows1252).lines);
    // Saved as UTF-8 and opened again it deciphers to the same bytes.
    EXPECT_NE(enciphered, kUtf8Plain);
    // Deciphering the UTF-8 result gives back the original bytes.
    EXPECT_EQ(sigilo::support::RunOverText(RunKind::Decrypt, cipher, enciphered, Encoding::Utf8), kUtf8Plain);
}

TEST(CipherRun, ACharacterOutsideWindows1252ChangesNoLine)
{
    const std::string file = "uno \xc3\xb1\r\ndos \xe2\x9c\x93 y \xf0\x9f\x98\x80\r\ntres \xe2\x9c\x93";
    auto d = sigilo::support::OpenText(file, Encoding::Utf8);
    const auto before = d.lines;
    sigilo::NoProgress none;
    for (const RunKind kind : {RunKind::Encrypt, RunKind::Decrypt}) {
        // A fresh store for each kind over the same lines. After each refusal the lines must equal
        // the ones read at the start.
        sigilo::support::EditorLineStore store(d.lines);
        try {
            RunDocument(kind, LineCipher(), store, none);
            ADD_FAILURE() << "ran";
        } catch (const sigilo::codec::NotInCp1252& e) {
            EXPECT_EQ(e.Character(), U'\u2713'); // the first, not the emoji after it
            EXPECT_EQ(e.Line(), 2u);
            EXPECT_EQ(e.Column(), 5u);
            EXPECT_NE(e.Cause().find("la línea 2 tiene «\u2713» (U+2713)"), std::string::npos) << e.Cause();
        }
        EXPECT_EQ(d.lines, before);
    }
}
