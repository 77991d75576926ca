#include "protect/AgeStream.h"

#include "protect/AgeError.h"
#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace sigilo::protect;
using sigilo::protect::test::RandomBytes;
using sigilo::protect::test::SourceOf;
using sigilo::protect::test::TestFileKey;

namespace {

std::string Sealed(const std::string& plain, std::size_t piece = 10000)
{
    std::string out;
    StreamSealer s(TestFileKey(), [&out](std::string_view b) { out += b; });
    for (std::size_t at = 0; at < plain.size(); at += piece)
        s.Write(std::string_view(plain).substr(at, piece));
    s.Finish();
    return out;
}

struct Opened {
    std::string plain;
    std::optional<Problem> problem;
};

// Read in pieces of piece bytes: smaller than a chunk, through the opener's
// own buffer; a chunk or more, straight into the reader's.
Opened OpenAll(const std::string& payload, std::size_t piece = 5000)
{
    Opened o;
    try {
        ByteReader in(SourceOf(payload));
        StreamOpener opener(TestFileKey(), in);
        std::string buf(piece, '\0');
        while (const std::size_t got = opener.Read(buf.data(), buf.size()))
            o.plain.append(buf.data(), got);
    } catch (const AgeError& e) {
        o.problem = e.Which();
    }
    return o;
}

std::optional<Problem> CheckAll(const std::string& payload)
{
    try {
        ByteReader in(SourceOf(payload));
        StreamOpener(TestFileKey(), in).CheckToEnd();
    } catch (const AgeError& e) {
        return e.Which();
    }
    return std::nullopt;
}

constexpr std::size_t kPieces[] = {5000, kChunkSize, 3 * kChunkSize + 7, std::size_t{1} << 20};

} // namespace

TEST(AgeStream, RoundTripsAtTheChunkEdges)
{
    for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 131072u, 200000u}) {
        const std::string plain = RandomBytes(size);
        const std::string payload = Sealed(plain);
        // The nonce, then every chunk with its tag; an empty text is one empty chunk.
        const std::size_t chunks = size == 0 ? 1 : (size + kChunkSize - 1) / kChunkSize;
        EXPECT_EQ(payload.size(), kStreamNonceSize + size + 16 * chunks) << size;
        for (const std::size_t piece : kPieces) {
            const Opened o = OpenAll(payload, piece);
            EXPECT_FALSE(o.problem.has_value()) << size << " " << piece;
            EXPECT_EQ(o.plain, plain) << size << " " << piece;
        }
        EXPECT_EQ(CheckAll(payload), std::nullopt) << size;
    }
    EXPECT_NE(Sealed("igual"), Sealed("igual")); // a new nonce each time
}

TEST(AgeStream, PlaintextInPiecesOfAnySizeComesBackWhole)
{
    // Whole chunks with more after them are sealed where they are given, the
    // rest gathered first: the same chunks either way.
    const std::string plain = RandomBytes(20 * kChunkSize + 3);
    const std::string sealed = Sealed(plain, 1);
    for (const std::size_t piece : {kChunkSize - 1, kChunkSize, kChunkSize + 1, std::size_t{1} << 20, plain.size()}) {
        const std::string payload = Sealed(plain, piece);
        EXPECT_EQ(payload.size(), sealed.size()) << piece;
        EXPECT_EQ(OpenAll(payload, kChunkSize).plain, plain) << piece;
    }
}

TEST(AgeStream, TheSinkGetsTheNonceAtOnceThenAboutAMebibyteAtATime)
{
    std::vector<std::size_t> writes;
    StreamSealer s(TestFileKey(), [&writes](std::string_view b) { writes.push_back(b.size()); });
    EXPECT_EQ(writes, std::vector<std::size_t>{kStreamNonceSize});
    const std::string plain = RandomBytes(std::size_t{3} << 20);
    s.Write(plain);
    s.Finish();
    std::size_t total = 0;
    for (std::size_t i = 1; i < writes.size(); ++i) {
        EXPECT_LE(writes[i], 16 * (kChunkSize + 16)) << i;
        total += writes[i];
    }
    EXPECT_EQ(total, plain.size() + 16 * (plain.size() / kChunkSize));
    EXPECT_LE(writes.size(), 5u);
}

TEST(AgeStream, CutOrExtendedPayloadsAreDamagedAfterWhatOpened)
{
    const std::string plain = RandomBytes(150000);
    const std::string payload = Sealed(plain);
    const std::size_t firstChunkEnd = kStreamNonceSize + kChunkSize + 16;
    const struct {
        const char* name;
        std::string payload;
        std::size_t released; // what opened before the failure
    } cases[] = {
        {"no nonce", payload.substr(0, 10), 0},
        {"cut at the first chunk's end", payload.substr(0, firstChunkEnd), kChunkSize},
        {"cut inside the second chunk", payload.substr(0, firstChunkEnd + 100), kChunkSize},
        {"cut inside the last chunk", payload.substr(0, payload.size() - 1), 2 * kChunkSize},
        {"extended", payload + "x", 2 * kChunkSize},
        {"the last chunk again", payload + payload.substr(payload.size() - 100), 2 * kChunkSize},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : kPieces) {
            const Opened o = OpenAll(c.payload, piece);
            EXPECT_EQ(o.problem, Problem::Damaged) << c.name << " " << piece;
            EXPECT_EQ(o.plain.size(), c.released) << c.name << " " << piece;
            EXPECT_TRUE(o.plain == plain.substr(0, c.released)) << c.name << " " << piece;
        }
        EXPECT_EQ(CheckAll(c.payload), Problem::Damaged) << c.name;
    }
}

TEST(AgeStream, AChangedByteAnywhereIsDamagedForReadAndCheckAlike)
{
    const std::string plain = RandomBytes(3 * kChunkSize);
    const std::string payload = Sealed(plain);
    for (const std::size_t at :
         {kStreamNonceSize, kStreamNonceSize + kChunkSize + 5, payload.size() / 2, payload.size() - 1}) {
        std::string changed = payload;
        changed[at] = static_cast<char>(changed[at] ^ 0x10);
        EXPECT_EQ(CheckAll(changed), Problem::Damaged) << at;
        for (const std::size_t piece : kPieces) {
            const Opened o = OpenAll(changed, piece);
            EXPECT_EQ(o.problem, Problem::Damaged) << at << " " << piece;
            // Only whole chunks before the changed one came out.
            const std::size_t before = (at - kStreamNonceSize) / (kChunkSize + 16) * kChunkSize;
            EXPECT_TRUE(o.plain == plain.substr(0, before)) << at << " " << piece;
        }
    }
}
