// Protected documents, beside age. Prints only.
//  - The payload in memory (64 MiB, the key derivation held to work factor
//    10): protect, unprotect and unprotect's checking pass against memcpy.
//  - The key derivation at work factor 18 (scrypt, N = 2^18, r = 8, p = 1):
//    ours with each kernel and libsodium's, in this process; then as
//    processes, `sigilo-cli unprotect` of an empty file made by `age -p`
//    against `age -d` of it; and what wiping the 256 MiB table costs.
//  - 64 MiB made by `age -p`, to a named OUTPUT: `sigilo-cli unprotect`
//    (which syncs the file and its folder) against `age -d -o` (which does
//    not), with the time a sync of age's output takes.
//  - 64 MiB made by `age -r` for one recipient: `unprotect -i` against
//    `age -d -i`.
//  - 512 MiB to a pipe: protect and unprotect, with a passphrase and with
//    recipients, against age; and protect for recipients to a named OUTPUT.
//  - The largest header a reader takes, all X25519 stanzas, tried by five
//    identities: `unprotect -i` against `age -d -i`.
// age reads a passphrase only from a terminal. Each age run here gets a
// pseudo-terminal of its own, opened by this program (no expect) and made
// the run's controlling terminal, and this program answers each prompt that
// asks for a passphrase. A run's wall time goes from fork to its reaped exit
// and its CPU time is its own (wait4), so no harness's time is in either; the
// terminal's own cost is printed as a shell that asks once through it.
// sigilo-cli takes its passphrase from a file. Every comparison takes rounds
// in turn, each command once a round (each round starting one further on),
// so that each meets the same load; a figure is the median, with the lowest
// and highest in brackets, and a ratio is the median of the rounds' own
// ratios. Another sigilo-cli (an older build) may run beside it, in the same
// rounds. `taskset -c N bench_protect` keeps every run on one core.
//   bench_protect [PATH-TO-sigilo-cli [ROUNDS [OTHER-sigilo-cli]]]
#include "bench/Median.h"
#include "protect/Age.h"
#include "protect/AgeLimits.h"
#include "protect/HugePages.h"
#include "protect/Scrypt.h"

#include <fcntl.h>
#include <poll.h>
#include <sodium.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using sigilo::bench::Median;

namespace fs = std::filesystem;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double OwnCpuSeconds()
{
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    return Seconds(self.ru_utime) + Seconds(self.ru_stime);
}

// A quick fold of a byte stream given in pieces of any size, to tell whether
// two runs gave the same bytes.
class Fold {
public:
    void Add(const char* data, std::size_t size)
    {
        bytes_ += size;
        for (std::size_t i = 0; i < size; ++i) {
            pending_ |= std::uint64_t{static_cast<unsigned char>(data[i])} << (8 * filled_);
            if (++filled_ == 8) {
                hash_ = (hash_ ^ pending_) * 0x100000001b3;
                pending_ = 0;
                filled_ = 0;
            }
            if (filled_ == 0 && size - i - 1 >= 8) {
                // Whole words while they last.
                const std::size_t words = (size - i - 1) / 8;
                for (std::size_t w = 0; w < words; ++w) {
                    std::uint64_t word = 0;
                    std::memcpy(&word, data + i + 1 + 8 * w, 8);
                    hash_ = (hash_ ^ word) * 0x100000001b3;
                }
                i += 8 * words;
            }
        }
    }
    [[nodiscard]] bool operator==(const Fold& other) const
    {
        return bytes_ == other.bytes_ && hash_ == other.hash_ && pending_ == other.pending_;
    }
    [[nodiscard]] std::uint64_t Bytes() const { return bytes_; }

private:
    std::uint64_t bytes_ = 0;
    std::uint64_t hash_ = 0xcbf29ce484222325;
    std::uint64_t pending_ = 0;
    int filled_ = 0;
};

struct Run {
    double wall = 0; // seconds
    double cpu = 0;  // user and system seconds, of the run's own process
    bool ok = true;
    Fold out; // what it wrote to a pipe
};

struct Command {
    std::vector<std::string> argv;
    std::string passphrase; // not empty: on a terminal of its own that answers it
    bool drain = false;     // standard output into a pipe read here, else /dev/null
};

// Runs a command (no shell) and waits for it.
Run Spawn(const Command& c)
{
    std::vector<char*> args;
    args.reserve(c.argv.size() + 1);
    for (const auto& a : c.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int master = -1;
    int slave = -1;
    if (!c.passphrase.empty()) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return {0, 0, false, {}};
        // Opened here before the fork, so that the terminal has a user from
        // the start and hangs up only when the run ends.
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    int pipeFds[2] = {-1, -1};
    if (c.drain && pipe2(pipeFds, O_CLOEXEC) != 0)
        return {0, 0, false, {}};
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);

    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (slave >= 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDERR_FILENO);
        } else {
            dup2(null, STDIN_FILENO);
        }
        dup2(c.drain ? pipeFds[1] : null, STDOUT_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(null);
    if (slave >= 0)
        close(slave);
    if (c.drain)
        close(pipeFds[1]);
    if (pid < 0) {
        close(master);
        close(pipeFds[0]);
        return {0, 0, false, {}};
    }
    Run run;
    std::string said; // on the terminal, lower case
    std::size_t answered = 0;
    std::vector<char> buffer(std::size_t{1} << 20);
    int out = pipeFds[0];
    while (master >= 0 || out >= 0) {
        pollfd fds[2];
        nfds_t n = 0;
        if (master >= 0)
            fds[n++] = {master, POLLIN, 0};
        if (out >= 0)
            fds[n++] = {out, POLLIN, 0};
        if (poll(fds, n, -1) < 0)
            continue;
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            const ssize_t got = read(fds[i].fd, buffer.data(), buffer.size());
            if (got <= 0) {
                close(fds[i].fd);
                (fds[i].fd == master ? master : out) = -1;
                continue;
            }
            if (fds[i].fd == out) {
                run.out.Add(buffer.data(), static_cast<std::size_t>(got));
                continue;
            }
            for (std::size_t k = 0; k < static_cast<std::size_t>(got); ++k)
                said.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(buffer[k]))));
            const std::size_t asked = said.find("passphrase", answered);
            if (asked != std::string::npos) {
                const std::string line = c.passphrase + "\n";
                if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    run.ok = false;
                answered = asked + 1;
            }
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wall = Now() - start;
    run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok)
        std::fprintf(stderr, "failed: %s ... %s\n", c.argv[0].c_str(), said.c_str());
    return run;
}

bool Succeeds(const std::vector<std::string>& argv) { return Spawn({argv, "", false}).ok; }

// Something timed in this process.
template <typename F>
Run InProcess(F&& f)
{
    Run run;
    const double cpu = OwnCpuSeconds();
    const double start = Now();
    f();
    run.wall = Now() - start;
    run.cpu = OwnCpuSeconds() - cpu;
    return run;
}

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread SpreadOf(const std::vector<double>& v)
{
    if (v.empty())
        return {};
    return {Median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

std::string Show(const Spread& s, double scale = 1, const char* unit = "s")
{
    char text[96];
    const int digits = scale == 1 ? 3 : 1;
    std::snprintf(text, sizeof text, "%.*f %s [%.*f..%.*f]", digits, s.median * scale, unit, digits, s.low * scale,
                  digits, s.high * scale);
    return text;
}

struct Tally {
    std::vector<double> walls;
    std::vector<double> cpus;
    bool ok = true;
    Fold out; // the last run's
    [[nodiscard]] Spread Wall() const { return SpreadOf(walls); }
    [[nodiscard]] Spread Cpu() const { return SpreadOf(cpus); }
};

// Each task once a round, rounds times over; each round starts one task
// further on, so that no task always follows the same one.
std::vector<Tally> InTurn(int rounds, const std::vector<std::function<Run()>>& tasks)
{
    std::vector<Tally> tallies(tasks.size());
    for (int i = 0; i < rounds; ++i)
        for (std::size_t k = 0; k < tasks.size(); ++k) {
            const std::size_t t = (k + static_cast<std::size_t>(i)) % tasks.size();
            const Run run = tasks[t]();
            tallies[t].walls.push_back(run.wall);
            tallies[t].cpus.push_back(run.cpu);
            tallies[t].ok = tallies[t].ok && run.ok;
            tallies[t].out = run.out;
        }
    return tallies;
}

// The rounds' own ratios of a to b.
Spread Ratio(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return SpreadOf(r);
}

std::string ShowRatio(const Spread& s)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f x [%.2f..%.2f]", s.median, s.low, s.high);
    return text;
}

void Line(const char* what, const Tally& t)
{
    std::printf("  %-50s wall %-24s cpu %s\n", what, Show(t.Wall()).c_str(), Show(t.Cpu()).c_str());
}

void Against(const char* what, const Tally& ours, const Tally& theirs)
{
    std::printf("  %-50s wall %-24s cpu %s\n", what, ShowRatio(Ratio(ours.walls, theirs.walls)).c_str(),
                ShowRatio(Ratio(ours.cpus, theirs.cpus)).c_str());
}

// Seconds that fsync of a file and of its folder take, as sigilo-cli syncs
// a named OUTPUT.
double SyncSeconds(const fs::path& file)
{
    const double start = Now();
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const int dir = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || dir < 0 || fsync(fd) != 0 || fsync(dir) != 0)
        std::fprintf(stderr, "could not sync %s\n", file.c_str());
    close(fd);
    close(dir);
    return Now() - start;
}

volatile char g_sink;

void Payload(int rounds)
{
    const std::size_t size = std::size_t{64} << 20;
    std::string plain(size, 'x');
    for (std::size_t i = 0; i < size; ++i)
        plain[i] = static_cast<char>('a' + i % 26);
    std::vector<char> copy(size);
    // Streamed as sigilo-cli does: pieces of 1 MiB in and out.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string file;
    file.reserve(size + size / 1000 + 4096);
    std::vector<char> piece(kPiece);
    const auto source = [&file](std::size_t& taken) {
        return [&file, &taken](char* to, std::size_t n) {
            const std::size_t k = std::min(n, file.size() - taken);
            std::copy_n(file.data() + taken, k, to);
            taken += k;
            return k;
        };
    };
    const auto m = InTurn(rounds, {[&] {
                                       return InProcess([&] {
                                           std::memcpy(copy.data(), plain.data(), size);
                                           g_sink = copy[size / 2];
                                       });
                                   },
                                   [&] {
                                       return InProcess([&] {
                                           file.clear();
                                           sigilo::protect::Writer w(
                                               "frase", [&file](std::string_view b) { file += b; }, false, 10);
                                           for (std::size_t at = 0; at < size; at += kPiece)
                                               w.Write(std::string_view(plain).substr(at, kPiece));
                                           w.Finish();
                                       });
                                   },
                                   [&] {
                                       return InProcess([&] {
                                           std::size_t taken = 0;
                                           sigilo::protect::Reader r(source(taken), "frase");
                                           while (r.Read(piece.data(), piece.size()) > 0)
                                               g_sink = piece[0];
                                       });
                                   },
                                   [&] {
                                       return InProcess([&] {
                                           std::size_t taken = 0;
                                           sigilo::protect::Reader r(source(taken), "frase");
                                           r.CheckToEnd();
                                       });
                                   },
                                   [&] {
                                       // Whole, as the window does (one guarded buffer for the plaintext).
                                       return InProcess([&] {
                                           const auto back = sigilo::protect::UnprotectBytes(file, "frase");
                                           g_sink = static_cast<char>(back.Data()[size / 2]);
                                       });
                                   }});
    const auto gbps = [](const Tally& t) { return static_cast<double>(size) / 1e9 / t.Wall().median; };
    std::printf("64 MiB in memory, pieces of 1 MiB (work factor 10), %d rounds in turn, median wall time:\n", rounds);
    std::printf("  %-50s %6.2f GB/s\n", "memcpy", gbps(m[0]));
    const char* names[] = {"protect", "unprotect", "unprotect's first pass (tags only)",
                           "unprotect into one guarded buffer (the window)"};
    for (std::size_t i = 1; i < m.size(); ++i)
        std::printf("  %-50s %6.2f GB/s (%.1f x memcpy's time)\n", names[i - 1], gbps(m[i]),
                    m[i].Wall().median / m[0].Wall().median);
}

const char* KernelName(sigilo::protect::SalsaKernel kernel)
{
    switch (kernel) {
    case sigilo::protect::SalsaKernel::Portable: return "portable";
    case sigilo::protect::SalsaKernel::Sse2: return "SSE2";
    }
    return "?";
}

void DerivationHere(int rounds)
{
    const std::string passphrase = "una frase de paso";
    const std::string salt = "age-encryption.org/v1/scrypt0123456789abcdef";
    const sigilo::protect::ScryptCost cost{18, 8, 1};
    std::vector<std::string> names;
    std::vector<std::function<Run()>> tasks;
    const auto fastest = sigilo::protect::FastestSalsaKernel();
    for (const auto kernel : sigilo::protect::SalsaKernels()) {
        names.push_back(std::string("ours, ") + KernelName(kernel) + (kernel == fastest ? " (the one used here)" : ""));
        tasks.emplace_back([&, kernel] {
            return InProcess(
                [&] { g_sink = sigilo::protect::DeriveScrypt(passphrase, salt, cost, 32, kernel).View()[0]; });
        });
    }
    names.emplace_back("libsodium (crypto_pwhash_scryptsalsa208sha256_ll)");
    tasks.emplace_back([&] {
        return InProcess([&] {
            unsigned char key[32];
            if (crypto_pwhash_scryptsalsa208sha256_ll(reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                                      passphrase.size(),
                                                      reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size(),
                                                      std::uint64_t{1} << cost.logN, 8, 1, key, sizeof key) != 0)
                std::fprintf(stderr, "libsodium's scrypt failed\n");
            g_sink = static_cast<char>(key[0]);
        });
    });
    const auto m = InTurn(rounds, tasks);
    std::printf("Key derivation, work factor 18, in this process, %d rounds in turn:\n", rounds);
    for (std::size_t i = 0; i < m.size(); ++i)
        Line(names[i].c_str(), m[i]);
}

// The table's wipe: a region of the table's size, every page written, given
// back by HugePageRegion (wiped, then unmapped) against a mapping of the same
// size given back without a wipe. Only the giving back is timed.
void TableWipe(int rounds)
{
    const std::size_t size = sigilo::protect::RoMixWords(std::size_t{1} << 18, 8) * sizeof(std::uint32_t);
    const auto m =
        InTurn(rounds, {[&] {
                            auto region = std::make_unique<sigilo::protect::HugePageRegion>(size);
                            std::memset(region->Data(), 0x5a, size);
                            return InProcess([&] { region.reset(); });
                        },
                        [&] {
                            void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                            if (p == MAP_FAILED)
                                return Run{0, 0, false, {}};
                            madvise(p, size, MADV_HUGEPAGE);
                            std::memset(p, 0x5a, size);
                            return InProcess([&] { munmap(p, size); });
                        }});
    std::printf("The table (256 MiB) given back, %d rounds in turn:\n", rounds);
    std::printf("  %-50s wall %s\n", "wiped, then unmapped (as the derivation does)",
                Show(m[0].Wall(), 1e3, "ms").c_str());
    std::printf("  %-50s wall %s\n", "unmapped only (as before)", Show(m[1].Wall(), 1e3, "ms").c_str());
}

struct Files {
    fs::path dir;
    // sigilo-cli, then another one (an older build) to run beside it, if given.
    std::vector<std::string> clis;
    std::string passphrase = "una frase de paso";
    fs::path passwordFile, key, recipients;
};

std::string Who(std::size_t cli, const std::string& what)
{
    return (cli == 0 ? "sigilo-cli " : "other sigilo-cli ") + what;
}

Command Ours(const std::string& cli, std::vector<std::string> args, bool drain = false)
{
    args.insert(args.begin(), cli);
    return {std::move(args), "", drain};
}

Command Age(const Files& f, std::vector<std::string> args, bool withPassphrase, bool drain = false)
{
    args.insert(args.begin(), "age");
    return {std::move(args), withPassphrase ? f.passphrase : "", drain};
}

std::function<Run()> Task(Command c)
{
    return [c = std::move(c)] { return Spawn(c); };
}

// The rounds of age's tasks and of each sigilo-cli's, all in turn.
struct Rounds {
    std::vector<Tally> age;
    std::vector<std::vector<Tally>> ours; // by sigilo-cli, then task
};

Rounds Compare(int rounds, const Files& f, const std::vector<std::function<Run()>>& age,
               const std::function<std::vector<std::function<Run()>>(std::size_t cli)>& ours)
{
    std::vector<std::function<Run()>> tasks = age;
    std::vector<std::size_t> counts;
    for (std::size_t c = 0; c < f.clis.size(); ++c) {
        auto own = ours(c);
        counts.push_back(own.size());
        for (auto& task : own)
            tasks.push_back(std::move(task));
    }
    const auto m = InTurn(rounds, tasks);
    Rounds r;
    auto at = m.begin();
    r.age.assign(at, at + static_cast<std::ptrdiff_t>(age.size()));
    at += static_cast<std::ptrdiff_t>(age.size());
    for (const std::size_t n : counts) {
        r.ours.emplace_back(at, at + static_cast<std::ptrdiff_t>(n));
        at += static_cast<std::ptrdiff_t>(n);
    }
    return r;
}

// Comparison k: each sigilo-cli's figures, age's, and each one's ratio to age's.
void Show(const Rounds& r, std::size_t k, const std::string& ours, const std::string& age)
{
    for (std::size_t c = 0; c < r.ours.size(); ++c)
        Line(Who(c, ours).c_str(), r.ours[c][k]);
    Line(age.c_str(), r.age[k]);
    for (std::size_t c = 0; c < r.ours.size(); ++c)
        Against((Who(c, "") + "/ age").c_str(), r.ours[c][k], r.age[k]);
}

bool AllOk(const Rounds& r)
{
    const auto ok = [](const Tally& t) { return t.ok; };
    return std::all_of(r.age.begin(), r.age.end(), ok) && std::all_of(r.ours.begin(), r.ours.end(), [&](const auto& v) {
               return std::all_of(v.begin(), v.end(), ok);
           });
}

// size bytes from a fixed seed, written to path; their fold.
Fold WriteRandom(const fs::path& path, std::size_t size, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<std::uint64_t> words(size / 8);
    for (auto& w : words)
        w = rng();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
    Fold fold;
    fold.Add(reinterpret_cast<const char*>(words.data()), size);
    return fold;
}

Fold FoldOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Fold fold;
    fold.Add(bytes.data(), bytes.size());
    return fold;
}

// age's output to a named file, then the sync sigilo-cli would have done.
std::function<Run()> AgeToFile(const Files& f, std::vector<std::string> args, const fs::path& out, bool withPassphrase,
                               std::vector<double>& syncs)
{
    return [&f, args = std::move(args), out, withPassphrase, &syncs] {
        fs::remove(out);
        const Run run = Spawn(Age(f, args, withPassphrase));
        syncs.push_back(SyncSeconds(out));
        return run;
    };
}

std::function<Run()> OursToFile(const std::string& cli, std::vector<std::string> args, const fs::path& out)
{
    return [cli, args = std::move(args), out] {
        fs::remove(out);
        return Spawn(Ours(cli, args));
    };
}

void ShowSync(const std::vector<double>& syncs, const Tally& ours)
{
    std::printf("  %-50s wall %s\n", "a sync of age's output, file and folder", Show(SpreadOf(syncs)).c_str());
    std::printf("  the sync is %.0f%% of sigilo-cli's wall time here\n", 100 * Median(syncs) / ours.Wall().median);
}

bool DerivationAsProcesses(int rounds, const Files& f)
{
    const fs::path empty = f.dir / "vacio";
    std::ofstream(empty).close();
    const fs::path sealed = f.dir / "vacio.age";
    if (!Spawn(Age(f, {"-p", "-o", sealed, empty}, true)).ok)
        return false;
    const Rounds r = Compare(
        rounds, f,
        {Task(Age(f, {"-d", sealed}, true)),
         Task({{"sh", "-c", "printf 'passphrase: ' > /dev/tty; read -r answer < /dev/tty"}, f.passphrase, false})},
        [&](std::size_t c) {
            return std::vector<std::function<Run()>>{
                Task(Ours(f.clis[c], {"unprotect", "--password-file", f.passwordFile, sealed, "-"}))};
        });
    std::printf("Key derivation as a process: an empty file made by age -p (work factor 18), %d rounds in turn:\n",
                rounds);
    Show(r, 0, "unprotect --password-file", "age -d (on its own terminal)");
    Line("the terminal alone: a shell that asks once", r.age[1]);
    return AllOk(r);
}

bool NamedOutput(int rounds, const Files& f, const Fold& plain)
{
    const fs::path sealed = f.dir / "plano.age";
    const fs::path theirs = f.dir / "de-age";
    const auto ours = [&](std::size_t c) { return f.dir / ("nuestro-" + std::to_string(c)); };
    std::vector<double> syncs;
    const Rounds r =
        Compare(rounds, f, {AgeToFile(f, {"-d", "-o", theirs, sealed}, theirs, true, syncs)}, [&](std::size_t c) {
            return std::vector<std::function<Run()>>{
                OursToFile(f.clis[c], {"unprotect", "--password-file", f.passwordFile, sealed, ours(c)}, ours(c))};
        });
    bool same = FoldOf(theirs) == plain;
    for (std::size_t c = 0; c < f.clis.size(); ++c)
        same = same && FoldOf(ours(c)) == plain;
    std::printf("64 MiB made by age -p (work factor 18) to a named OUTPUT, %d rounds in turn:\n", rounds);
    Show(r, 0, "unprotect (file and folder synced)", "age -d -o (not synced)");
    ShowSync(syncs, r.ours[0][0]);
    std::printf("  every run gives back the file: %s\n", same ? "yes" : "NO");
    return same && AllOk(r);
}

bool ForOneRecipient(int rounds, const Files& f)
{
    const fs::path sealed = f.dir / "plano-r.age";
    if (!Succeeds({"age", "-R", f.recipients, "-o", sealed, f.dir / "plano"}))
        return false;
    const Rounds r = Compare(rounds, f, {Task(Age(f, {"-d", "-i", f.key, sealed}, false, true))}, [&](std::size_t c) {
        return std::vector<std::function<Run()>>{Task(Ours(f.clis[c], {"unprotect", "-i", f.key, sealed, "-"}, true))};
    });
    std::printf("64 MiB made by age -r for one recipient, to a pipe, %d rounds in turn:\n", rounds);
    Show(r, 0, "unprotect -i", "age -d -i");
    bool same = r.age[0].out.Bytes() == std::size_t{64} << 20;
    for (const auto& ours : r.ours)
        same = same && ours[0].out == r.age[0].out;
    std::printf("  every run gives back the file: %s\n", same ? "yes" : "NO");
    return same && AllOk(r);
}

// The largest header a reader takes, all X25519 stanzas, the one that opens
// last, tried by five identities (four of them for none of the stanzas):
// every stanza against every identity.
bool HeaderOfStanzas(int rounds, const Files& f)
{
    using sigilo::protect::X25519Identity;
    // Each stanza takes 98 bytes of header: as many as fit in 1 MiB.
    const std::size_t count = (sigilo::protect::kMaxHeaderBytes - 200) / 98;
    std::vector<sigilo::protect::X25519Recipient> recipients;
    recipients.reserve(count);
    for (std::size_t i = 0; i + 1 < count; ++i)
        recipients.push_back(X25519Identity::Generate().Recipient());
    std::vector<X25519Identity> ids;
    ids.reserve(5);
    for (int i = 0; i < 5; ++i)
        ids.push_back(X25519Identity::Generate());
    recipients.push_back(ids.back().Recipient());
    const fs::path sealed = f.dir / "cabecera.age";
    const fs::path keys = f.dir / "cinco.txt";
    {
        std::ofstream file(sealed, std::ios::binary);
        sigilo::protect::Writer writer(recipients, [&file](std::string_view b) {
            file.write(b.data(), static_cast<std::streamsize>(b.size()));
        });
        writer.Write("hola\n");
        writer.Finish();
        std::ofstream out(keys);
        for (const auto& id : ids)
            out << id.Text().View() << "\n";
    }
    const Rounds r = Compare(rounds, f, {Task(Age(f, {"-d", "-i", keys, sealed}, false, true))}, [&](std::size_t c) {
        return std::vector<std::function<Run()>>{Task(Ours(f.clis[c], {"unprotect", "-i", keys, sealed, "-"}, true))};
    });
    std::printf("A header of %zu X25519 stanzas (%.2f MiB), the last one the fifth identity's, tried by five\n"
                "identities, to a pipe, %d rounds in turn:\n",
                count, static_cast<double>(fs::file_size(sealed)) / (1 << 20), rounds);
    Show(r, 0, "unprotect -i", "age -d -i");
    bool same = r.age[0].out.Bytes() == 5;
    for (const auto& ours : r.ours)
        same = same && ours[0].out == r.age[0].out;
    std::printf("  every run gives back the file: %s\n", same ? "yes" : "NO");
    return same && AllOk(r);
}

bool LargeToAPipe(int rounds, const Files& f, const Fold& plain)
{
    const fs::path big = f.dir / "grande";
    const fs::path forPassphrase = f.dir / "grande-p.age";
    const fs::path forKey = f.dir / "grande-r.age";
    if (!Spawn(Age(f, {"-p", "-o", forPassphrase, big}, true)).ok ||
        !Succeeds({"age", "-R", f.recipients, "-o", forKey, big}))
        return false;
    const fs::path theirs = f.dir / "grande-de-age.age";
    const auto ours = [&](std::size_t c) { return f.dir / ("grande-nuestro-" + std::to_string(c) + ".age"); };
    std::vector<double> syncs;
    const Rounds r = Compare(
        rounds, f,
        {Task(Age(f, {"-p", big}, true, true)), Task(Age(f, {"-R", f.recipients, big}, false, true)),
         Task(Age(f, {"-d", forPassphrase}, true, true)), Task(Age(f, {"-d", "-i", f.key, forKey}, false, true)),
         AgeToFile(f, {"-R", f.recipients, "-o", theirs, big}, theirs, false, syncs)},
        [&](std::size_t c) {
            const std::string& cli = f.clis[c];
            return std::vector<std::function<Run()>>{
                Task(Ours(cli, {"protect", "--password-file", f.passwordFile, big, "-"}, true)),
                Task(Ours(cli, {"protect", "-R", f.recipients, big, "-"}, true)),
                Task(Ours(cli, {"unprotect", "--password-file", f.passwordFile, forPassphrase, "-"}, true)),
                Task(Ours(cli, {"unprotect", "-i", f.key, forKey, "-"}, true)),
                OursToFile(cli, {"protect", "-R", f.recipients, big, ours(c)}, ours(c))};
        });
    std::printf("512 MiB to a pipe, %d rounds in turn:\n", rounds);
    Show(r, 0, "protect --password-file", "age -p");
    Show(r, 1, "protect -R", "age -R");
    Show(r, 2, "unprotect --password-file", "age -d");
    Show(r, 3, "unprotect -i", "age -d -i");
    bool same = r.age[2].out == plain && r.age[3].out == plain;
    for (const auto& o : r.ours)
        same = same && o[2].out == plain && o[3].out == plain;
    std::printf("  every unprotect gives back the file: %s\n", same ? "yes" : "NO");
    std::printf("512 MiB to a named OUTPUT, for one recipient, the same rounds:\n");
    Show(r, 4, "protect -R (file and folder synced)", "age -R -o (not synced)");
    ShowSync(syncs, r.ours[0][4]);
    return same && AllOk(r);
}

} // namespace

int main(int argc, char** argv)
{
    if (sodium_init() < 0)
        return 1;
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it comes
    Files f;
    f.clis.emplace_back(argc > 1 ? argv[1] : SIGILO_CLI);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    if (argc > 3)
        f.clis.emplace_back(argv[3]);

    Payload(rounds);
    DerivationHere(rounds);
    TableWipe(rounds);

    if (!Succeeds({"sh", "-c", "command -v age && command -v age-keygen"})) {
        std::printf("(age missing: the comparisons with age are left out)\n");
        return 0;
    }
    char dirTemplate[] = "/tmp/sigilo-bench-protect-XXXXXX";
    if (!mkdtemp(dirTemplate))
        return 1;
    f.dir = dirTemplate;
    f.passwordFile = f.dir / "frase";
    f.key = f.dir / "clave.txt";
    f.recipients = f.dir / "destinatario.txt";
    std::ofstream(f.passwordFile) << f.passphrase << "\n";
    bool good = Succeeds(
        {"sh", "-c", "age-keygen -o \"$0\" 2>/dev/null && age-keygen -y \"$0\" > \"$1\"", f.key, f.recipients});
    good = good && DerivationAsProcesses(rounds, f);

    const Fold plain = WriteRandom(f.dir / "plano", std::size_t{64} << 20, 64);
    good = good && Spawn(Age(f, {"-p", "-o", f.dir / "plano.age", f.dir / "plano"}, true)).ok;
    good = good && NamedOutput(rounds, f, plain);
    good = good && ForOneRecipient(rounds, f);
    good = good && HeaderOfStanzas(std::max(1, rounds / 3), f);

    const Fold large = WriteRandom(f.dir / "grande", std::size_t{512} << 20, 512);
    good = good && LargeToAPipe(std::max(1, rounds / 2), f, large);
    fs::remove_all(f.dir);
    return good ? 0 : 1;
}
