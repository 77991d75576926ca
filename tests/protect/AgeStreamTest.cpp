#include "protect/AgeStream.h"

#include "protect/AgeError.h"
#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace sigilo::protect;
using sigilo::protect::test::RandomBytes;
using sigilo::protect::test::SourceOf;
using sigilo::protect::test::TestFileKey;

namespace {

std::string Sealed(const std::string& plain)
{
    std::string out;
    StreamSealer s(TestFileKey(), [&out](std::string_view b) { out += b; });
    for (std::size_t at = 0; at < plain.size(); at += 10000)
        s.Write(std::string_view(plain).substr(at, 10000));
    s.Finish();
    return out;
}

struct Opened {
    std::string plain;
    std::optional<Problem> problem;
};

Opened OpenAll(const std::string& payload)
{
    Opened o;
    try {
        ByteReader in(SourceOf(payload));
        StreamOpener opener(TestFileKey(), in);
        char buf[5000];
        while (const std::size_t got = opener.Read(buf, sizeof buf))
            o.plain.append(buf, got);
    } catch (const AgeError& e) {
        o.problem = e.Which();
    }
    return o;
}

} // namespace

TEST(AgeStream, RoundTripsAtTheChunkEdges)
{
    for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 131072u, 200000u}) {
        const std::string plain = RandomBytes(size);
        const std::string payload = Sealed(plain);
        // The nonce, then every chunk with its tag; an empty text is one empty chunk.
        const std::size_t chunks = size == 0 ? 1 : (size + kChunkSize - 1) / kChunkSize;
        EXPECT_EQ(payload.size(), kStreamNonceSize + size + 16 * chunks) << size;
        const Opened o = OpenAll(payload);
        EXPECT_FALSE(o.problem.has_value()) << size;
        EXPECT_EQ(o.plain, plain) << size;
    }
    EXPECT_NE(Sealed("igual"), Sealed("igual")); // a new nonce each time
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
        const Opened o = OpenAll(c.payload);
        EXPECT_EQ(o.problem, Problem::Damaged) << c.name;
        EXPECT_EQ(o.plain.size(), c.released) << c.name;
        EXPECT_TRUE(o.plain == plain.substr(0, c.released)) << c.name;
    }
}
