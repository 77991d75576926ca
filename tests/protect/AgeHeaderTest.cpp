/*
 * Checks the age header's writer and reader. Header::Write turns stanzas and a file key into text,
 * and Header::Read parses that text from a ByteReader, keeps the stanzas and the bytes the MAC
 * covers, and stops after the MAC line. ProblemReading reduces a read to the Problem of any
 * AgeError. For the memory tests, TinyStanzas builds very large headers as they are read, and
 * InChild runs each read in a forked child under an address-space limit, reporting how the read
 * ended and how far peak memory rose.
 */
#include "protect/AgeHeader.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"
#include "tests/protect/AgeVectors.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sigilo::protect;
using sigilo::protect::test::RandomBytes;
using sigilo::protect::test::SourceOf;
using sigilo::protect::test::TestFileKey;

namespace {

std::optional<Problem> ProblemReading(const std::string& text)
{
    try {
        ByteReader in(SourceOf(text));
        (void)Header::Read(in);
        return std::nullopt;
    } catch (const AgeError& e) {
        return e.Which();
    }
}

} // namespace

TEST(AgeHeader, WrittenStanzasReadBackWithTheirMac)
{
    std::vector<Stanza> stanzas;
    for (const std::size_t size : {0u, 1u, 47u, 48u, 49u, 96u, 100u})
        stanzas.push_back({"tipo-" + std::to_string(size) + " a B c", RandomBytes(size)});
    const std::string text = Header::Write(stanzas, TestFileKey());
    // An empty body is written as one empty line, which is why tipo-0's line is followed by a
    // blank line.
    EXPECT_EQ(text.rfind("age-encryption.org/v1\n-> tipo-0 a B c\n\n-> tipo-1 a B c\n", 0), 0u);
    // A body of 48 bytes fills one line of 64 and ends with an empty line.
    EXPECT_NE(text.find("-> tipo-48 a B c\n" + Base64(stanzas[3].body, false) + "\n\n"), std::string::npos);

    // The bytes after the header belong to the payload, and the Peek below checks that Read leaves
    // them unread.
    const std::string file = text + "rest";
    ByteReader in(SourceOf(file));
    const Header h = Header::Read(in);
    ASSERT_EQ(h.StanzaCount(), stanzas.size());
    for (std::size_t i = 0; i < stanzas.size(); ++i) {
        EXPECT_EQ(h.StanzaAt(i).line, stanzas[i].line);
        EXPECT_EQ(h.StanzaAt(i).body, stanzas[i].body);
    }
    EXPECT_EQ(h.StanzaAt(2).Type(), "tipo-47");
    // ArgCount excludes the type and gives 3 for a, B and c. Arg(2) being B shows that Arg counts
    // the type as 0, and Arg(4), past c, gives an empty string.
    EXPECT_EQ(h.StanzaAt(2).ArgCount(), 3u);
    EXPECT_EQ(h.StanzaAt(2).Arg(2), "B");
    EXPECT_EQ(h.StanzaAt(2).Arg(4), "");
    // MacInput runs up to and including ---, without the space and MAC that follow on that line.
    EXPECT_EQ(h.MacInput(), text.substr(0, text.rfind("---") + 3));
    EXPECT_NO_THROW(h.CheckMac(TestFileKey()));
    EXPECT_EQ(in.Peek(4), "rest"); // the reader stops after the MAC line

    // Another 16-byte key must give a different MAC, and CheckMac reports the mismatch as Damaged.
    const SecureBytes otherKey = SecureBytes::Copy("YELLOW SUBMARINF");
    try {
        h.CheckMac(otherKey);
        ADD_FAILURE() << "another key's MAC was taken";
    } catch (const AgeError& e) {
        EXPECT_EQ(e.Which(), Problem::Damaged);
    }
}

TEST(AgeHeader, RefusesHeadersThatDoNotParse)
{
    // A well-formed MAC field is a space and then 43 base64 letters, the unpadded form of 32
    // bytes.
    const std::string mac = " " + std::string(43, 'A');
    const std::string v = "age-encryption.org/v1\n";
    const struct {
        const char* name;
        std::string text;
        Problem problem;
    } cases[] = {
        {"plain text", "hola\n", Problem::NotAge},
        {"another version", "age-encryption.org/v2\n-> x\n\n---" + mac + "\n", Problem::NotAge},
        {"no line end", "age-encryption.org/v1", Problem::NotAge},
        {"no stanza", v + "---" + mac + "\n", Problem::Damaged},
        {"cut after a stanza", v + "-> x\n\n", Problem::Damaged},
        {"no body", v + "-> x\n---" + mac + "\n", Problem::Damaged},
        {"a body line too long", v + "-> x\n" + std::string(68, 'A') + "\n---" + mac + "\n", Problem::Damaged},
        {"an empty argument", v + "-> x  y\n\n---" + mac + "\n", Problem::Damaged},
        {"a MAC too short", v + "-> x\n\n--- AAAA\n", Problem::Damaged},
        {"a MAC without its space", v + "-> x\n\n---" + mac.substr(1) + "A\n", Problem::Damaged},
        {"an scrypt stanza with another", v + "-> scrypt a 10\n\n-> x\n\n---" + mac + "\n", Problem::Damaged},
        {"another with an scrypt stanza", v + "-> x\n\n-> scrypt a 10\n\n---" + mac + "\n", Problem::Damaged},
    };
    // NotAge marks text that never starts as an age v1 header. Damaged marks a header that starts
    // as one but breaks later.
    for (const auto& c : cases)
        EXPECT_EQ(ProblemReading(c.text), c.problem) << c.name;
    // A made-up MAC of all A passes here, which shows that Read checks only the MAC's form;
    // whether it matches is left to CheckMac.
    EXPECT_EQ(ProblemReading(v + "-> x\n\n-> y\n\n---" + mac + "\n"), std::nullopt);
    EXPECT_EQ(ProblemReading(v + "-> scrypt a 10\n\n---" + mac + "\n"), std::nullopt);
}

// As in age, an argument line is limited only by the header's own limit.
TEST(AgeHeader, AnArgumentLineIsAsLongAsTheHeaderAllows)
{
    const std::string mac = " " + std::string(43, 'A');
    const std::string v = "age-encryption.org/v1\n";
    const auto withLine = [&](std::size_t size) {
        std::string text = v + "-> x ";
        text.append(size, 'a');
        text += "\n\n---";
        text += mac;
        text += '\n';
        return text;
    };
    // Lines of 4097 bytes, 64 KiB and kMaxHeaderBytes - 200 all read. The spare 200 bytes hold the
    // version line, the empty body and the MAC line, so a line of kMaxHeaderBytes must push the
    // header past its limit.
    for (const std::size_t size : {std::size_t{4097}, std::size_t{64} << 10, kMaxHeaderBytes - 200})
        EXPECT_EQ(ProblemReading(withLine(size)), std::nullopt) << size;
    EXPECT_EQ(ProblemReading(withLine(kMaxHeaderBytes)), Problem::Damaged);
}

namespace {

// An age file made as it is read: the version line, first, then tiny
// stanzas ("-> a" and an empty body) up to about size bytes, then a MAC line.
Source TinyStanzas(const std::string& first, std::size_t size)
{
    struct State {
        std::string pending;
        std::size_t made = 0;
        std::size_t size = 0;
        bool ended = false;
    };
    auto s = std::make_shared<State>(State{"age-encryption.org/v1\n" + first, 0, size, false});
    // Each call tops pending up with six-byte stanzas until it can fill n bytes or the MAC line is
    // added, then hands out at most n bytes. Once the MAC line is added and pending is empty, it
    // returns 0.
    return [s](char* to, std::size_t n) {
        while (s->pending.size() < n && !s->ended) {
            if (s->made >= s->size) {
                s->pending += "--- " + std::string(43, 'A') + "\n";
                s->ended = true;
            } else {
                s->pending += "-> a\n\n";
                // made counts stanza bytes only, so the file is size rounded up to a multiple of
                // 6, plus the version line, first and the MAC line.
                s->made += 6;
            }
        }
        const std::size_t k = std::min(n, s->pending.size());
        std::copy_n(s->pending.data(), k, to);
        s->pending.erase(0, k);
        return k;
    };
}

long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // getrusage reports ru_maxrss in KiB on Linux, the unit the limits below are set in.
    return u.ru_maxrss;
}

// Runs job in a child process, which a limit on its address space keeps
// from taking the machine's memory. Gives how it ended and how far the
// child's peak memory rose above what it started with.
struct ChildRun {
    std::string ended; // what job said, "refused" or "out of memory"
    long peakRiseKiB = 0;
};

ChildRun InChild(const std::function<std::string()>& job)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rlimit as{};
        getrlimit(RLIMIT_AS, &as);
        std::ifstream status("/proc/self/status");
        long vmKiB = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0)
                vmKiB = std::stol(line.substr(7));
        // VmSize is read in kB, so the limit is the child's current virtual size in bytes plus 512
        // MiB (512 << 20). Growing past it makes allocations fail, which the job sees as
        // bad_alloc.
        as.rlim_cur = static_cast<rlim_t>(vmKiB) * 1024 + (rlim_t{512} << 20);
        setrlimit(RLIMIT_AS, &as);
        // This also keeps the memory the child shares with the parent from fork out of the peak.
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        const long before = PeakKiB();
        std::string ended;
        try {
            ended = job();
        } catch (const AgeError&) {
            ended = "refused";
        } catch (const std::bad_alloc&) {
            ended = "out of memory";
        }
        // The report is the ending, a space, then the rise in KiB. The parent splits it at the
        // last space because an ending such as out of memory holds spaces itself.
        const std::string report = ended + " " + std::to_string(PeakKiB() - before);
        (void)!write(fds[1], report.data(), report.size());
        // _exit skips destructors and atexit handlers, so the child does not run the test
        // framework's teardown or flush buffers copied from the parent.
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buf[256];
    // Reading until end of file ends once every write end is closed: the parent closed its own
    // above, and the child's closes when it exits.
    for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<std::size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto space = report.rfind(' ');
    // A child that died before writing leaves no space in its report, and this yields "no report"
    // with a rise of 0.
    if (space == std::string::npos)
        return {"no report", 0};
    return {report.substr(0, space), std::stol(report.substr(space + 1))};
}

} // namespace

TEST(AgeHeader, AHugeHeaderIsRefusedInAFewMiB)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory hides what is measured";
#endif
    // A header that starts with an scrypt stanza and holds others is also refused for mixing them.
    // Either way the read must end as refused within the memory bound.
    const std::string scrypt = "-> scrypt " + std::string(22, 'A') + " 10\n" + std::string(43, 'A') + "\n";
    const struct {
        const char* name;
        std::string first;
    } cases[] = {
        {"100 MB of tiny stanzas", {}},
        {"an scrypt stanza, then 100 MB of tiny ones", scrypt},
    };
    for (const auto& c : cases) {
        const ChildRun r = InChild([&] {
            ByteReader in(TinyStanzas(c.first, 100'000'000));
            (void)Header::Read(in);
            return std::string("read");
        });
        EXPECT_EQ(r.ended, "refused") << c.name;
        // 8 * 1024 KiB is 8 MiB, so 100 MB of stanzas must be refused long before it is all held
        // in memory.
        EXPECT_LT(r.peakRiseKiB, 8 * 1024) << c.name;
    }
    // Just under the limit, the most stanzas a header can hold.
    const std::size_t most = (kMaxHeaderBytes - 100) / 6;
    // most * 6 bytes make exactly most stanzas. That leaves under 100 bytes below kMaxHeaderBytes
    // for the 22-byte version line and 48-byte MAC line, and the child reports the count Read
    // found.
    const ChildRun r = InChild([&] {
        ByteReader in(TinyStanzas({}, most * 6));
        return std::to_string(Header::Read(in).StanzaCount());
    });
    EXPECT_EQ(r.ended, std::to_string(most));
    EXPECT_LT(r.peakRiseKiB, 8 * 1024);
}
