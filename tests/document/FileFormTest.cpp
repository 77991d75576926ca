/*
 * Tests the file form in which documents are stored. Lines are joined by CR LF, and a lone LF or
 * CR also breaks a line. A zero byte followed by @, J or M stands for a zero byte, LF or CR inside
 * a line, and a zero byte followed by anything else stays as it is. Whole-file parsing and writing
 * serve as the reference for the streaming reader, streaming writer and line counter, fed in
 * pieces of many sizes. Both the reader and the counter must refuse a line over a byte limit, at
 * the same point.
 */
#include "document/FileForm.h"
#include "tests/support/DocumentSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using sigilo::support::ParseDocument;
using sigilo::support::SerializeDocument;
using Lines = std::vector<std::string>;

namespace {

// Builds a string of explicit length, since a literal with zero bytes would end at the first of
// them.
std::string S(const char* s, std::size_t n) { return std::string(s, n); }

// Bytes drawn from the ones the file form treats specially, and a few others.
std::string HostileBytes(std::mt19937& rng, std::size_t length)
{
    // Zero, both breaks, the three escape letters, a plain letter and a high byte, so random files
    // hit every escape and break case.
    static constexpr char kAlphabet[] = {'\0', '\n', '\r', '@', 'J', 'M', 'x', '\xff'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 1);
    std::string file(length, '\0');
    for (char& c : file)
        c = kAlphabet[pick(rng)];
    return file;
}

// A reader's source that gives file at most piece bytes a call.
sigilo::StreamDocumentReader::Source InPieces(const std::string& file, std::size_t piece)
{
    // Captures file by reference, so the string must outlive the reader. Each call copies
    // min(size, piece, bytes left), and 0 once all are taken.
    return [&file, piece, taken = std::size_t{0}](char* to, std::size_t size) mutable {
        const std::size_t n = std::min({size, piece, file.size() - taken});
        std::copy_n(file.data() + taken, n, to);
        taken += n;
        return n;
    };
}

// Every line the reader gives.
Lines ReadAll(sigilo::StreamDocumentReader& reader)
{
    Lines lines;
    std::string line;
    while (reader.Next(line))
        lines.push_back(line);
    return lines;
}

// Every line to writer, then flushed.
void WriteAll(sigilo::StreamDocumentWriter& writer, const Lines& lines)
{
    for (const auto& l : lines)
        writer.AddLine(l);
    writer.Flush();
}

// Gives file to counter in pieces of chunk bytes.
void AddInPieces(sigilo::LineCounter& counter, std::string_view file, std::size_t chunk)
{
    // The last piece may be shorter, since substr stops at the end.
    for (std::size_t at = 0; at < file.size(); at += chunk)
        counter.Add(file.substr(at, chunk));
}

} // namespace

// A file, the lines it must parse into, and how many of them count as lines.
struct Parsed {
    std::string file;
    Lines lines;
    std::size_t count;
};

// Lets gtest print each parameter as the escaped bytes of its file.
void PrintTo(const Parsed& c, std::ostream* os) { *os << testing::PrintToString(c.file); }

class FileFormParse : public testing::TestWithParam<Parsed> {};

TEST_P(FileFormParse, SplitsAndCounts)
{
    const Parsed& p = GetParam();
    EXPECT_EQ(ParseDocument(p.file), p.lines);
    EXPECT_EQ(sigilo::support::LineCount(p.lines), p.count);
    // CountLines counts straight from the bytes without splitting, and must agree with the count
    // of the parsed lines.
    EXPECT_EQ(sigilo::CountLines(p.file), p.count);
}

// "a\r\n" parses to {"a", ""} but counts 1, because the empty entry after a final break is not a
// line. "a\n\rb" is LF then CR, two breaks, three lines.
INSTANTIATE_TEST_SUITE_P(Cases, FileFormParse,
                         testing::Values(Parsed{"", {""}, 0}, Parsed{"a", {"a"}, 1}, Parsed{"a\r\nb", {"a", "b"}, 2},
                                         Parsed{"a\r\n", {"a", ""}, 1}, Parsed{"\r\n", {"", ""}, 1},
                                         Parsed{"a\r\n\r\n", {"a", "", ""}, 2},
                                         // Lone breaks become line breaks; LF CR is two of them.
                                         Parsed{"a\nb\n", {"a", "b", ""}, 2}, Parsed{"a\rb", {"a", "b"}, 2},
                                         Parsed{"a\n\rb", {"a", "", "b"}, 3}, Parsed{"\n\n\n", {"", "", "", ""}, 3},
                                         // Escaped bytes inside a line.
                                         Parsed{S("x\0@y\0Jz\0M", 9), {S("x\0y\nz\r", 6)}, 1},
                                         // A 0 byte without a letter after it stays, and so does what follows.
                                         Parsed{S("a\0", 2), {S("a\0", 2)}, 1}, Parsed{S("\0Zq", 3), {S("\0Zq", 3)}, 1},
                                         Parsed{S("\0\0M", 3), {S("\0\r", 2)}, 1},
                                         Parsed{S("\0\r\nb", 4), {S("\0", 1), "b"}, 2},
                                         Parsed{S("a\0j\r\n", 5), {S("a\0j", 3), ""}, 1}));

TEST(FileForm, WritesLinesWithCrLfAndEscapes)
{
    // Lines are joined by CR LF with no break after the last, so {""} writes nothing and {"a", ""}
    // ends with one CR LF.
    EXPECT_EQ(SerializeDocument({""}), "");
    EXPECT_EQ(SerializeDocument({"a", "b"}), "a\r\nb");
    EXPECT_EQ(SerializeDocument({"a", ""}), "a\r\n");
    EXPECT_EQ(SerializeDocument({S("\0\n\r@", 4)}), S("\0@\0J\0M@", 7));
}

TEST(FileForm, LinesHoldingEveryByteSurviveWriteAndRead)
{
    Lines lines;
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    lines.push_back(all);
    lines.emplace_back("");
    lines.push_back(S("\0", 1));
    lines.emplace_back("\r\n\r\n");
    lines.push_back(S("\0@\0", 3));
    lines.emplace_back("");
    // One line holds all 256 byte values, and the others hold breaks and escape-like bytes, all of
    // which must come back unchanged.
    EXPECT_EQ(ParseDocument(SerializeDocument(lines)), lines);
}

// Lines are compared, not bytes, because a lone LF or CR is written back as CR LF.
TEST(FileForm, RandomBytesReadThenWrittenReadTheSame)
{
    std::mt19937 rng(99);
    for (std::size_t round = 0; round < 500; ++round) {
        const std::string file = HostileBytes(rng, round % 40);
        const Lines lines = ParseDocument(file);
        ASSERT_EQ(sigilo::CountLines(file), sigilo::support::LineCount(lines));
        ASSERT_EQ(ParseDocument(SerializeDocument(lines)), lines);
    }
}

TEST(FileForm, PiecesReadLikeTheWhole)
{
    // Pieces of every small size split escapes and CR LF pairs every way.
    std::mt19937 rng(5);
    for (std::size_t round = 0; round < 300; ++round) {
        const std::string file = HostileBytes(rng, round % 50);
        for (std::size_t chunk : {1u, 2u, 3u, 7u, 64u}) {
            // The reader's buffer is the piece size as well, so escapes and CR LF pairs get split
            // across refills.
            sigilo::StreamDocumentReader reader(InPieces(file, chunk), chunk);
            ASSERT_EQ(ReadAll(reader), ParseDocument(file))
                << testing::PrintToString(file) << " in pieces of " << chunk;

            sigilo::LineCounter counter;
            AddInPieces(counter, file, chunk);
            ASSERT_EQ(counter.Count(), sigilo::CountLines(file)) << testing::PrintToString(file);
        }
    }
}

TEST(FileForm, FilesWithoutZeroBytesReadAsPlainText)
{
    // What an older copy could have written: CR LF lines, nothing escaped.
    const std::string file = "Hola\r\nMundo \xf1\r\n\tfin";
    const Lines lines = ParseDocument(file);
    EXPECT_EQ(lines, (Lines{"Hola", "Mundo \xf1", "\tfin"}));
    EXPECT_EQ(SerializeDocument(lines), file);
}

TEST(FileForm, ReaderGivesLinesOneByOne)
{
    // After the final break comes one empty line, and then Next keeps returning false.
    sigilo::DocumentReader reader("uno\ndos\r\n");
    std::string line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "uno");
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "dos");
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(reader.Next(line));
    EXPECT_FALSE(reader.Next(line));
}

namespace {

// The longest of a file's lines, as read whole.
std::size_t LongestLine(const std::string& file)
{
    std::size_t longest = 0;
    for (const auto& line : ParseDocument(file))
        longest = std::max(longest, line.size());
    return longest;
}

// Reads file in pieces of chunk bytes with a line limit; false when a line was
// too long.
bool ReadsWithin(const std::string& file, std::size_t chunk, std::size_t maxLine, Lines* lines = nullptr)
{
    // Reads with a line limit. The LineTooLong it throws must carry the file name given here.
    sigilo::StreamDocumentReader reader(InPieces(file, chunk), chunk, maxLine, "doc.txt");
    try {
        std::string line;
        while (reader.Next(line))
            if (lines)
                lines->push_back(line);
        return true;
    } catch (const sigilo::LineTooLong& e) {
        EXPECT_EQ(e.File(), "doc.txt");
        return false;
    }
}

bool CountsWithin(const std::string& file, std::size_t chunk, std::size_t maxLine)
{
    sigilo::LineCounter counter(maxLine, "doc.txt");
    try {
        AddInPieces(counter, file, chunk);
        return true;
    } catch (const sigilo::LineTooLong&) {
        return false;
    }
}

} // namespace

// An escape counts as one byte of the line. "\0\0\0@" parses to three zero bytes, since a zero
// before another zero stays as it is, so it fits. "\0\0\0\0@" parses to four and does not.
TEST(FileForm, ALineOverTheLimitIsRefusedByReaderAndCounterAlike)
{
    struct Case {
        std::string file;
        bool fits; // with lines of at most 3 bytes
    };
    const Case cases[] = {
        {"", true},
        {"abc", true},
        {"abcd", false},
        {"abc\r\nabc\r\n", true},
        {"abc\rabc\nabc\n\rabc", true},
        {"ab\r\nabcd\r\nab", false},
        {"ab\r\n\r\nab\nabcd", false},
        {S("\0@\0", 3), true},
        // An escape is one byte of the line, however split.
        {S("a\0@b", 4), true},
        {S("\0@\0J\0M", 6), true},
        {S("\0@\0J\0Mx", 7), false},
        {S("\0\0\0@", 4), true},
        {S("\0\0\0\0@", 5), false},
        {S("\0\r\n\0\0\0\n", 7), true},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {1u, 2u, 3u, 5u, 64u}) {
            EXPECT_EQ(ReadsWithin(c.file, chunk, 3), c.fits) << testing::PrintToString(c.file) << " by " << chunk;
            EXPECT_EQ(CountsWithin(c.file, chunk, 3), c.fits) << testing::PrintToString(c.file) << " by " << chunk;
        }
    }
}

// A limit equal to the longest parsed line must let the file through, and one byte less must
// refuse it. Reader and counter must agree.
TEST(FileForm, RandomFilesAreRefusedExactlyPastTheirLongestLine)
{
    std::mt19937 rng(17);
    for (std::size_t round = 0; round < 300; ++round) {
        const std::string file = HostileBytes(rng, round % 60);
        const std::size_t longest = LongestLine(file);
        for (std::size_t chunk : {1u, 3u, 8u, 64u}) {
            Lines lines;
            ASSERT_TRUE(ReadsWithin(file, chunk, longest, &lines)) << testing::PrintToString(file);
            ASSERT_EQ(lines, ParseDocument(file));
            ASSERT_TRUE(CountsWithin(file, chunk, longest)) << testing::PrintToString(file);
            if (longest > 0) {
                ASSERT_FALSE(ReadsWithin(file, chunk, longest - 1)) << testing::PrintToString(file);
                ASSERT_FALSE(CountsWithin(file, chunk, longest - 1)) << testing::PrintToString(file);
            }
        }
    }
}

// The source never ends a line. The reader must give up after at most the limit plus one buffer,
// 100000 + 4096 bytes taken.
TEST(FileForm, AnEndlessLineIsRefusedWithoutReadingOn)
{
    std::size_t taken = 0;
    sigilo::StreamDocumentReader reader(
        [&](char* to, std::size_t size) {
            std::fill_n(to, size, 'x');
            taken += size;
            return size;
        },
        4096, 100000, "/dev/zero");
    std::string line;
    try {
        reader.Next(line);
        ADD_FAILURE() << "read a line that never ends";
    } catch (const sigilo::LineTooLong& e) {
        EXPECT_EQ(e.File(), "/dev/zero");
        EXPECT_NE(e.Cause().find("100000 bytes"), std::string::npos) << e.Cause();
    }
    EXPECT_LE(taken, 100000u + 4096u);
    // The limit kMaxDocumentBytes is stated as "256 MiB" in the cause.
    EXPECT_NE(sigilo::LineTooLong("f", sigilo::kMaxDocumentBytes).Cause().find("256 MiB"), std::string::npos);
}

TEST(FileForm, TheHeadIsTheFirstBytesAndLinesStillStartThere)
{
    const std::string file = "primera\r\nsegunda\r\ntercera";
    // A 16-byte buffer filled 4 bytes at a time.
    sigilo::StreamDocumentReader reader(InPieces(file, 4), 16);
    EXPECT_EQ(reader.Head(12), "primera\r\nseg");
    // Head gives at most what the buffer holds, 16 bytes here. Reading lines afterwards still
    // starts from the first byte.
    EXPECT_EQ(reader.Head(100), file.substr(0, 16)); // no more than the buffer holds
    EXPECT_EQ(ReadAll(reader), (Lines{"primera", "segunda", "tercera"}));
}

// Some rounds add a run of 1000 z bytes, longer than any piece, so the writer may pass a line's
// plain bytes through whole.
TEST(FileForm, WriterInPiecesWritesWhatTheWholeWriterDoes)
{
    std::mt19937 rng(23);
    for (std::size_t round = 0; round < 200; ++round) {
        Lines lines;
        for (std::size_t n = round % 7; n > 0; --n)
            lines.push_back(HostileBytes(rng, rng() % 40));
        if (round % 5 == 0)
            lines.emplace_back(1000, 'z'); // a run longer than any piece
        for (std::size_t chunk : {2u, 3u, 7u, 64u}) {
            std::string written;
            sigilo::StreamDocumentWriter writer(
                [&](std::string_view piece) {
                    // Longer than a piece only straight from a line's plain bytes.
                    if (piece.size() > chunk) {
                        // A piece longer than chunk must hold no zero, CR or LF, since those bytes
                        // are always escaped or written as breaks.
                        EXPECT_EQ(piece.find_first_of(std::string_view("\0\r\n", 3)), std::string_view::npos);
                    }
                    written.append(piece);
                },
                chunk);
            WriteAll(writer, lines);
            ASSERT_EQ(written, SerializeDocument(lines)) << "round " << round << " in pieces of " << chunk;
        }
    }
}

// The first line puts a special byte near its end, so any escape state the writer carries into the
// next line would show in the output.
TEST(FileForm, WriterEscapesAByteInEveryPlaceOfALine)
{
    // One byte to escape (or none) at every place of lines of every length
    // up to a few vectors, alone and after a line with an escape near its end.
    for (const char special : {'\0', '\n', '\r'}) {
        for (std::size_t len = 0; len <= 70; ++len) {
            for (std::size_t at = 0; at <= len; ++at) {
                std::string line(len, 'x');
                if (at < len)
                    line[at] = special;
                const Lines lines = {std::string(20, 'y') + special + "z", line, line};
                std::string written;
                sigilo::StreamDocumentWriter writer([&](std::string_view piece) { written.append(piece); }, 4096);
                WriteAll(writer, lines);
                ASSERT_EQ(written, SerializeDocument(lines)) << testing::PrintToString(line);
            }
        }
    }
}
