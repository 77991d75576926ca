// Protected documents, five figures. The payload (ChaCha20-Poly1305 chunks)
// against memcpy, in memory, with the key derivation held to work factor 10.
// The key derivation at work factor 18 (scrypt, N = 2^18, r = 8, p = 1):
// ours with each kernel, libsodium's, and `age -d` of an empty file. And `sigilo-cli
// unprotect` of a 64 MiB file made by `age -p` against `age -d` of it; and
// `sigilo-cli unprotect -i` of a 64 MiB file made by `age -r` for one
// recipient against `age -d -i`; and the same for a 1 MiB header of X25519
// stanzas tried by five identities. The last four take rounds in turn, so that
// each meets the same load on the machine, and give medians. Prints only.
//   bench_protect [PATH-TO-sigilo-cli]
#include "bench/Median.h"
#include "protect/Age.h"
#include "protect/Scrypt.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using sigilo::bench::Median;

namespace fs = std::filesystem;

template <typename F>
double Seconds(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <typename F>
double BestSeconds(int runs, F&& f)
{
    double best = 1e9;
    for (int r = 0; r < runs; ++r)
        best = std::min(best, Seconds(f));
    return best;
}

// CPU seconds of this process and of its children that have been waited for
// (a child's own waited-for children included: age under expect).
double CpuSeconds()
{
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

struct Figures {
    double wall; // median seconds
    double cpu;  // median CPU seconds, user and system
};

// Each task once per round, rounds times over; each one's medians.
std::vector<Figures> InTurn(int rounds, const std::vector<std::function<void()>>& tasks)
{
    std::vector<std::vector<double>> walls(tasks.size());
    std::vector<std::vector<double>> cpus(tasks.size());
    for (int i = 0; i < rounds; ++i)
        for (std::size_t t = 0; t < tasks.size(); ++t) {
            const double cpu = CpuSeconds();
            walls[t].push_back(Seconds(tasks[t]));
            cpus[t].push_back(CpuSeconds() - cpu);
        }
    std::vector<Figures> medians;
    medians.reserve(tasks.size());
    for (std::size_t t = 0; t < tasks.size(); ++t)
        medians.push_back({Median(walls[t]), Median(cpus[t])});
    return medians;
}

// Runs a program with its arguments (no shell), its output to /dev/null,
// and waits for it.
bool Run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

volatile char g_sink;

void Payload()
{
    const std::size_t size = std::size_t{64} << 20;
    std::string plain(size, 'x');
    for (std::size_t i = 0; i < size; ++i)
        plain[i] = static_cast<char>('a' + i % 26);
    std::vector<char> copy(size);
    const double memcpySeconds = BestSeconds(5, [&] {
        std::memcpy(copy.data(), plain.data(), size);
        g_sink = copy[size / 2];
    });
    // Streamed as sigilo-cli does: pieces of 1 MiB in, chunks out.
    std::string file;
    file.reserve(size + size / 1000 + 4096);
    const double protectSeconds = BestSeconds(3, [&] {
        file.clear();
        sigilo::protect::Writer w(
            "frase", [&file](std::string_view b) { file += b; }, false, 10);
        for (std::size_t at = 0; at < size; at += 1 << 20)
            w.Write(std::string_view(plain).substr(at, 1 << 20));
        w.Finish();
    });
    std::vector<char> piece(1 << 20);
    const double unprotectSeconds = BestSeconds(3, [&] {
        std::size_t taken = 0;
        sigilo::protect::Reader r(
            [&](char* to, std::size_t n) {
                const std::size_t k = std::min(n, file.size() - taken);
                std::copy_n(file.data() + taken, k, to);
                taken += k;
                return k;
            },
            "frase");
        while (r.Read(piece.data(), piece.size()) > 0)
            g_sink = piece[0];
    });
    // Whole, as the window does (one guarded buffer for the plaintext).
    const double wholeSeconds = BestSeconds(3, [&] {
        const auto back = sigilo::protect::UnprotectBytes(file, "frase");
        g_sink = static_cast<char>(back.Data()[size / 2]);
    });
    const auto gbps = [](double s) { return static_cast<double>(size) / 1e9 / s; };
    std::printf("64 MiB in memory, best of runs (work factor 10):\n");
    std::printf("  memcpy      %6.2f GB/s\n", gbps(memcpySeconds));
    std::printf("  protect     %6.2f GB/s (%.2f x memcpy's time)\n", gbps(protectSeconds),
                protectSeconds / memcpySeconds);
    std::printf("  unprotect   %6.2f GB/s (%.2f x memcpy's time)\n", gbps(unprotectSeconds),
                unprotectSeconds / memcpySeconds);
    std::printf("  unprotect into one guarded buffer (the window)  %6.2f GB/s\n", gbps(wholeSeconds));
}

// age reads a passphrase only from a terminal: expect runs a command on one
// and types the passphrase at each prompt.
void WriteExpectScript(const fs::path& path)
{
    std::ofstream(path) << "set timeout 600\n"
                           "set pass [lindex $argv 0]\n"
                           "spawn -noecho {*}[lrange $argv 1 end]\n"
                           "while 1 {\n"
                           "  expect {\n"
                           "    -re \"(?i)passphrase\" { send -- \"$pass\\r\" }\n"
                           "    eof { break }\n"
                           "  }\n"
                           "}\n"
                           "catch wait result\n"
                           "exit [lindex $result 3]\n";
}

const char* KernelName(sigilo::protect::SalsaKernel kernel)
{
    switch (kernel) {
    case sigilo::protect::SalsaKernel::Portable: return "portable";
    case sigilo::protect::SalsaKernel::Sse2: return "SSE2";
    }
    return "?";
}

// ageDecrypt and harness are commands (empty without age): age -d of an
// empty file, and the same expect running true.
void Derivation(int rounds, const std::vector<std::string>& ageDecrypt, const std::vector<std::string>& harness)
{
    const std::string passphrase = "una frase de paso";
    const std::string salt = "age-encryption.org/v1/scrypt0123456789abcdef";
    const sigilo::protect::ScryptCost cost{18, 8, 1};
    std::vector<std::string> names;
    std::vector<std::function<void()>> tasks;
    const auto fastest = sigilo::protect::FastestSalsaKernel();
    for (const auto kernel : sigilo::protect::SalsaKernels()) {
        names.push_back(std::string("ours, ") + KernelName(kernel) + (kernel == fastest ? " (the one used)" : ""));
        tasks.emplace_back(
            [&, kernel] { g_sink = sigilo::protect::DeriveScrypt(passphrase, salt, cost, 32, kernel).View()[0]; });
    }
    names.emplace_back("libsodium (crypto_pwhash_scryptsalsa208sha256_ll)");
    tasks.emplace_back([&] {
        unsigned char key[32];
        if (crypto_pwhash_scryptsalsa208sha256_ll(reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                                  passphrase.size(), reinterpret_cast<const std::uint8_t*>(salt.data()),
                                                  salt.size(), std::uint64_t{1} << cost.logN, 8, 1, key,
                                                  sizeof key) != 0)
            std::fprintf(stderr, "libsodium's scrypt failed\n");
        g_sink = static_cast<char>(key[0]);
    });
    if (!ageDecrypt.empty()) {
        names.emplace_back("age -d of an empty file (a process, through expect)");
        tasks.emplace_back([&] {
            if (!Run(ageDecrypt))
                std::fprintf(stderr, "age -d failed\n");
        });
        names.emplace_back("expect running true (the harness alone)");
        tasks.emplace_back([&] { Run(harness); });
    }
    const auto m = InTurn(rounds, tasks);
    std::printf("Key derivation, work factor 18, %d rounds in turn, medians of wall and CPU time:\n", rounds);
    const Figures age = ageDecrypt.empty() ? Figures{0, 0} : m[m.size() - 2];
    for (std::size_t i = 0; i < m.size(); ++i) {
        std::printf("  %-56s wall %.3f s  cpu %.3f s", names[i].c_str(), m[i].wall, m[i].cpu);
        if (age.wall > 0 && i + 2 < m.size())
            std::printf("  (%.2f x and %.2f x age -d's)", m[i].wall / age.wall, m[i].cpu / age.cpu);
        std::printf("\n");
    }
}

// The same 64 MiB (dir / "plano") for one recipient, an age-keygen identity:
// sigilo-cli unprotect -i against age -d -i, no terminal for either. Whether
// both gave the file back.
bool ForOneRecipient(int rounds, const std::string& cli, const fs::path& dir)
{
    const std::string key = dir / "clave.txt";
    const std::string recipient = dir / "destinatario.txt";
    if (!Run({"sh", "-c", "age-keygen -o \"$0\" 2>/dev/null && age-keygen -y \"$0\" > \"$1\"", key, recipient}) ||
        !Run({"age", "-R", recipient, "-o", dir / "plano-r.age", dir / "plano"}))
        return false;
    const std::vector<std::string> ours = {cli, "unprotect", "-i", key, dir / "plano-r.age", dir / "nuestro-r"};
    const std::vector<std::string> ages = {"age", "-d", "-i", key, "-o", dir / "de-age-r", dir / "plano-r.age"};
    const auto run = [](const std::vector<std::string>& command) {
        return [&command] {
            if (!Run(command))
                std::fprintf(stderr, "failed: %s ...\n", command[0].c_str());
        };
    };
    const auto m = InTurn(rounds, {run(ours), run(ages)});
    const bool same =
        Run({"cmp", "-s", dir / "plano", dir / "nuestro-r"}) && Run({"cmp", "-s", dir / "plano", dir / "de-age-r"});
    std::printf("64 MiB file made by age -r for one recipient, %d rounds in turn, medians of wall and CPU time:\n",
                rounds);
    std::printf("  %-52s wall %.3f s  cpu %.3f s\n", "age -d -i", m[1].wall, m[1].cpu);
    std::printf("  %-52s wall %.3f s  cpu %.3f s\n", "sigilo-cli unprotect -i (file and folder synced)", m[0].wall,
                m[0].cpu);
    std::printf("  sigilo-cli unprotect -i / age -d -i: wall %.2f, cpu %.2f\n", m[0].wall / m[1].wall,
                m[0].cpu / m[1].cpu);
    std::printf("  both give back the file: %s\n", same ? "yes" : "NO");
    return same;
}

// The largest header a reader takes, all X25519 stanzas, the one that opens
// last, tried by five identities (four of them for none of the stanzas):
// every stanza against every identity, `sigilo-cli unprotect -i` beside
// `age -d -i` on the same file.
bool HeaderOfStanzas(int rounds, const std::string& cli, const fs::path& dir)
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
    {
        std::ofstream file(dir / "cabecera.age", std::ios::binary);
        sigilo::protect::Writer writer(recipients, [&file](std::string_view b) {
            file.write(b.data(), static_cast<std::streamsize>(b.size()));
        });
        writer.Write("hola\n");
        writer.Finish();
        std::ofstream keys(dir / "cinco.txt");
        for (const auto& id : ids)
            keys << id.Text().View() << "\n";
    }
    const std::vector<std::string> ours = {cli, "unprotect", "-i", dir / "cinco.txt", dir / "cabecera.age",
                                           dir / "nuestro-c"};
    const std::vector<std::string> ages = {"age", "-d", "-i", dir / "cinco.txt", "-o", dir / "de-age-c",
                                           dir / "cabecera.age"};
    const auto run = [](const std::vector<std::string>& command) {
        return [&command] {
            if (!Run(command))
                std::fprintf(stderr, "failed: %s ...\n", command[0].c_str());
        };
    };
    const auto m = InTurn(rounds, {run(ours), run(ages)});
    std::ofstream(dir / "hola") << "hola\n";
    const bool same =
        Run({"cmp", "-s", dir / "hola", dir / "nuestro-c"}) && Run({"cmp", "-s", dir / "hola", dir / "de-age-c"});
    std::printf("A header of %zu X25519 stanzas (%.2f MiB), the last one the fifth identity's, tried by five\n"
                "identities, %d rounds in turn, medians of wall and CPU time:\n",
                count, static_cast<double>(fs::file_size(dir / "cabecera.age")) / (1 << 20), rounds);
    std::printf("  %-52s wall %.3f s  cpu %.3f s\n", "age -d -i", m[1].wall, m[1].cpu);
    std::printf("  %-52s wall %.3f s  cpu %.3f s\n", "sigilo-cli unprotect -i", m[0].wall, m[0].cpu);
    std::printf("  sigilo-cli unprotect -i / age -d -i: wall %.2f, cpu %.2f\n", m[0].wall / m[1].wall,
                m[0].cpu / m[1].cpu);
    std::printf("  both give back the file: %s\n", same ? "yes" : "NO");
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    if (sodium_init() < 0)
        return 1;
    const std::string cli = argc > 1 ? argv[1] : SIGILO_CLI;
    const bool haveAge = Run({"sh", "-c", "command -v age && command -v expect"});
    const int rounds = 11;

    Payload();

    char dirTemplate[] = "/tmp/sigilo-bench-protect-XXXXXX";
    if (!mkdtemp(dirTemplate))
        return 1;
    const fs::path dir = dirTemplate;
    const std::string passphrase = "una frase de paso";
    const std::string script = dir / "age.exp";
    WriteExpectScript(script);
    std::ofstream(dir / "frase") << passphrase << "\n";
    std::ofstream(dir / "vacio").close();
    const auto agePassphrase = [&](const std::string& in, const std::string& out) {
        return Run({"expect", script, passphrase, "age", "-p", "-o", out, in});
    };
    if (!haveAge || !agePassphrase(dir / "vacio", dir / "vacio.age")) {
        std::printf("(age or expect missing: the comparisons with age are left out)\n");
        Derivation(rounds, {}, {});
        fs::remove_all(dir);
        return 0;
    }
    Derivation(rounds, {"expect", script, passphrase, "age", "-d", "-o", dir / "vacio.out", dir / "vacio.age"},
               {"expect", script, passphrase, "true"});

    // Random bytes, made in this process and sealed by age.
    const std::size_t size = std::size_t{64} << 20;
    {
        std::mt19937_64 rng(64);
        std::vector<std::uint64_t> words(size / 8);
        for (auto& w : words)
            w = rng();
        std::ofstream(dir / "plano", std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
    }
    if (!agePassphrase(dir / "plano", dir / "plano.age"))
        return 1;
    // Both through the same expect, so that each pays for it alike; sigilo-cli
    // takes its passphrase from a file and is never asked.
    const std::vector<std::string> ours = {
        "expect",          script,         passphrase, cli, "unprotect", "--password-file", dir / "frase",
        dir / "plano.age", dir / "nuestro"};
    const std::vector<std::string> ages = {"expect", script, passphrase,     "age",
                                           "-d",     "-o",   dir / "de-age", dir / "plano.age"};
    const std::vector<std::string> direct(ours.begin() + 3, ours.end());
    const auto run = [](const std::vector<std::string>& command) {
        return [&command] {
            if (!Run(command))
                std::fprintf(stderr, "failed: %s ...\n", command[command[0] == "expect" ? 3 : 0].c_str());
        };
    };
    const auto m = InTurn(rounds, {run(ours), run(ages), run(direct)});
    const bool same =
        Run({"cmp", "-s", dir / "plano", dir / "nuestro"}) && Run({"cmp", "-s", dir / "plano", dir / "de-age"});
    std::printf("64 MiB file made by age -p (work factor 18), %d rounds in turn, medians of wall and CPU time:\n",
                rounds);
    const auto line = [](const char* what, const Figures& f) {
        std::printf("  %-52s wall %.3f s  cpu %.3f s\n", what, f.wall, f.cpu);
    };
    line("age -d", m[1]);
    line("sigilo-cli unprotect (file and folder synced)", m[0]);
    line("sigilo-cli unprotect, run directly (no terminal)", m[2]);
    std::printf("  sigilo-cli unprotect / age -d: wall %.2f, cpu %.2f\n", m[0].wall / m[1].wall, m[0].cpu / m[1].cpu);
    std::printf("  both give back the file: %s\n", same ? "yes" : "NO");
    const bool sameForKey = ForOneRecipient(rounds, cli, dir);
    const bool sameForHeader = HeaderOfStanzas(3, cli, dir);
    fs::remove_all(dir);
    return same && sameForKey && sameForHeader ? 0 : 1;
}
