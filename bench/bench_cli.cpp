// sigilo-cli on a 64 MiB file of ordinary lines, side by side with tr and cp
// over the same file: median wall and CPU time, and peak memory; then on one
// line of 256 MiB, the longest it reads: its peak memory against the line's
// size. Another sigilo-cli (an older build) may run beside it. Prints only.
//   bench_cli PATH-TO-sigilo-cli [OTHER-sigilo-cli]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Figures {
    double wall;    // seconds
    double cpu;     // user + system seconds, of every process of the command
    long maxRssKiB; // the largest of them
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs a shell command line; a pipeline's processes all count.
Figures RunOnce(const std::string& command)
{
    std::string line = command;
    char* args[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), line.data(), nullptr};
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, args, environ) != 0) {
        std::perror("sh");
        return {0, 0, 0};
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return {wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

// Runs the commands in turn, runs times over, so that each meets the same
// load on the machine; gives each one's median wall and CPU time and its
// largest peak.
std::vector<Figures> SideBySide(int runs, const std::vector<std::string>& commands)
{
    std::vector<std::vector<Figures>> seen(commands.size());
    for (int i = 0; i < runs; ++i)
        for (std::size_t c = 0; c < commands.size(); ++c)
            seen[c].push_back(RunOnce(commands[c]));
    std::vector<Figures> result;
    for (auto& figures : seen) {
        std::vector<double> walls;
        std::vector<double> cpus;
        long rss = 0;
        for (const auto& f : figures) {
            walls.push_back(f.wall);
            cpus.push_back(f.cpu);
            rss = std::max(rss, f.maxRssKiB);
        }
        std::sort(walls.begin(), walls.end());
        std::sort(cpus.begin(), cpus.end());
        result.push_back({walls[walls.size() / 2], cpus[cpus.size() / 2], rss});
    }
    return result;
}

// Letters and spaces, as in ordinary text, size bytes of them with no line
// break, written to path by a child (so that this process stays small).
void MakeOneLine(const std::string& path, std::size_t size)
{
    if (const pid_t maker = fork(); maker == 0) {
        std::mt19937 rng(5);
        const std::string letters = "abcdefghijklmnopqrstuvwxyz \xe1\xe9\xed\xf3\xfa\xf1";
        std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
        std::string block(std::size_t{1} << 20, ' ');
        for (char& c : block)
            c = letters[letter(rng)];
        std::ofstream out(path, std::ios::binary);
        for (std::size_t done = 0; done < size; done += block.size())
            out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
        _exit(out ? 0 : 1);
    } else {
        waitpid(maker, nullptr, 0);
    }
}

void PrintPeak(const char* what, const Figures& f, std::size_t lineBytes)
{
    const double line = static_cast<double>(lineBytes) / (1 << 20);
    const double peak = static_cast<double>(f.maxRssKiB) / 1024;
    std::printf("  %-44s wall %.3f s  cpu %.3f s  peak %6.1f MiB = %.2f x the line (%+.1f MiB)\n", what, f.wall, f.cpu,
                peak, peak / line, peak - line);
}

void Print(const char* what, const Figures& f, const Figures& against)
{
    std::printf("  %-44s wall %.3f s (%.2f x)  cpu %.3f s (%.2f x)  peak %5.1f MiB\n", what, f.wall,
                f.wall / against.wall, f.cpu, f.cpu / against.cpu, static_cast<double>(f.maxRssKiB) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_cli PATH-TO-sigilo-cli [OTHER-sigilo-cli]\n");
        return 2;
    }
    const std::string cli = argv[1];
    const std::string other = argc > 2 ? argv[2] : "";
    const std::string dir = "/tmp/sigilo-bench-cli";
    ::mkdir(dir.c_str(), 0700);
    const std::string plain = dir + "/plano.txt";
    const std::string cipher = dir + "/cifrado.txt";
    const std::string copy = dir + "/copia.txt";

    // Ordinary text: words of Spanish letters, lines of about 70 bytes. Made
    // in a child, so this process stays small: a spawned child's peak memory
    // starts from its parent's.
    const std::size_t size = std::size_t{64} << 20;
    if (const pid_t maker = fork(); maker == 0) {
        std::mt19937 rng(3);
        const std::string letters = "abcdefghijklmnopqrstuvwxyz\xe1\xe9\xed\xf3\xfa\xf1";
        std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
        std::uniform_int_distribution<int> word(2, 9);
        std::string text;
        text.reserve(size + 100);
        std::size_t lineStart = 0;
        while (text.size() < size) {
            for (int n = word(rng); n > 0; --n)
                text.push_back(letters[letter(rng)]);
            if (text.size() - lineStart > 70) {
                text += "\r\n";
                lineStart = text.size();
            } else {
                text.push_back(' ');
            }
        }
        std::ofstream(plain, std::ios::binary) << text;
        _exit(0);
    } else {
        waitpid(maker, nullptr, 0);
    }

    const int runs = 9;
    const std::string tr = "exec tr a-y b-z < " + plain;
    const std::string four = plain + " " + plain + " " + plain + " " + plain;
    const std::vector<std::string> commands = {
        tr + " > " + copy,
        tr + " | dd of=" + copy + " bs=1M conv=fsync status=none",
        "exec cp " + plain + " " + copy,
        "exec " + cli + " encrypt " + plain + " " + cipher,
        "exec " + cli + " decrypt " + cipher + " " + copy,
        "exec " + cli + " encrypt - - < " + plain + " > " + copy,
        "exec " + cli + " decrypt - - < " + cipher + " > " + copy,
        // Memory through pipes, whatever the size: 256 MiB in and out.
        "cat " + four + " | " + cli + " encrypt - - | cat > /dev/null",
    };
    std::vector<std::string> all = commands;
    if (!other.empty())
        all.insert(all.end(), {"exec " + other + " encrypt " + plain + " " + dir + "/cifrado-otro.txt",
                               "exec " + other + " decrypt " + cipher + " " + dir + "/copia-otro.txt"});
    const auto f = SideBySide(runs, all);
    std::printf("64 MiB of ordinary lines, %d runs side by side, medians; ratios against tr, or against\n"
                "tr | dd conv=fsync for the runs that write a file and sync it:\n",
                runs);
    Print("tr a-y b-z < in > out", f[0], f[0]);
    Print("tr a-y b-z < in | dd of=out conv=fsync", f[1], f[0]);
    Print("cp in out", f[2], f[0]);
    Print("sigilo-cli encrypt in out (fsync)", f[3], f[1]);
    std::printf("  %-44s cpu against tr: %.2f x\n", "", f[3].cpu / f[0].cpu);
    Print("sigilo-cli decrypt in out (fsync)", f[4], f[1]);
    std::printf("  %-44s cpu against tr: %.2f x\n", "", f[4].cpu / f[0].cpu);
    Print("sigilo-cli encrypt - - < in > out", f[5], f[0]);
    Print("sigilo-cli decrypt - - < in > out", f[6], f[0]);
    Print("cat 4 x in | sigilo-cli encrypt - - | cat", f[7], f[0]);
    if (!other.empty()) {
        Print("other sigilo-cli encrypt in out (fsync)", f[8], f[1]);
        std::printf("  %-44s cpu against tr: %.2f x\n", "", f[8].cpu / f[0].cpu);
        Print("other sigilo-cli decrypt in out (fsync)", f[9], f[1]);
        std::printf("  %-44s cpu against tr: %.2f x\n", "", f[9].cpu / f[0].cpu);
    }

    // One line of 256 MiB: what it costs beyond itself.
    const std::size_t lineBytes = std::size_t{256} << 20;
    const std::string line = dir + "/linea.txt";
    const std::string lineCipher = dir + "/linea-cifrada.txt";
    const std::string lineCopy = dir + "/linea-copia.txt";
    MakeOneLine(line, lineBytes);
    std::vector<std::string> longRuns = {
        "exec " + cli + " encrypt " + line + " " + lineCipher,
        "exec " + cli + " decrypt " + lineCipher + " " + lineCopy,
    };
    if (!other.empty())
        longRuns.insert(longRuns.end(), {"exec " + other + " encrypt " + line + " " + dir + "/linea-otra.txt",
                                         "exec " + other + " decrypt " + lineCipher + " " + dir + "/linea-otra.txt"});
    const auto l = SideBySide(3, longRuns);
    std::printf("one line of 256 MiB, 3 runs side by side, medians; peak memory against the line's size:\n");
    PrintPeak("sigilo-cli encrypt line out", l[0], lineBytes);
    PrintPeak("sigilo-cli decrypt line out", l[1], lineBytes);
    if (!other.empty()) {
        PrintPeak("other sigilo-cli encrypt line out", l[2], lineBytes);
        PrintPeak("other sigilo-cli decrypt line out", l[3], lineBytes);
    }
    const bool lineBack = std::system(("exec cmp -s " + line + " " + lineCopy).c_str()) == 0;
    std::printf("  decrypt restores the line: %s\n", lineBack ? "yes" : "NO");
    for (const auto& name : {line, lineCipher, lineCopy, dir + "/linea-otra.txt"})
        ::unlink(name.c_str());
    // A protected 64 MiB file at work factor 18, opened by sigilo-cli and by
    // age -d (through expect, as age reads a passphrase only from a terminal).
    if (::access("/usr/bin/age", X_OK) == 0 && ::access("/usr/bin/expect", X_OK) == 0) {
        const std::string pw = dir + "/frase";
        const std::string sealed = dir + "/cifrado.age";
        const std::string script = dir + "/age.exp";
        std::ofstream(pw) << "una frase de paso\n";
        std::ofstream(script) << "set timeout 600\nspawn -noecho age -d -o [lindex $argv 1] [lindex $argv 2]\n"
                                 "expect -re {(?i)passphrase}\nsend -- \"[lindex $argv 0]\\r\"\n"
                                 "expect eof\ncatch wait result\nexit [lindex $result 3]\n";
        RunOnce("exec " + cli + " protect --password-file " + pw + " " + plain + " " + sealed);
        const auto p = SideBySide(
            5, {
                   "exec " + cli + " unprotect --password-file " + pw + " " + sealed + " " + copy,
                   "exec expect " + script + " 'una frase de paso' " + copy + " " + sealed,
                   // Into streams: the file is proven first, then read again and written.
                   "exec " + cli + " unprotect --password-file " + pw + " " + sealed + " - > " + copy,
                   "cat " + sealed + " | " + cli + " unprotect --password-file " + pw + " - - | cat > " + copy,
               });
        std::printf("64 MiB protected file, work factor 18, 5 runs side by side, medians:\n");
        Print("age -d (through expect)", p[1], p[1]);
        Print("sigilo-cli unprotect", p[0], p[1]);
        Print("sigilo-cli unprotect in - > out (2 readings)", p[2], p[1]);
        Print("cat in | sigilo-cli unprotect - - | cat", p[3], p[1]);
    }
    std::ifstream a(plain, std::ios::binary), b(copy, std::ios::binary);
    const std::string x((std::istreambuf_iterator<char>(a)), {}), y((std::istreambuf_iterator<char>(b)), {});
    std::printf("  decrypt restores the file: %s\n", x == y ? "yes" : "NO");
    return x == y && lineBack ? 0 : 1;
}
