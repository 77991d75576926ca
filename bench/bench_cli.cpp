// sigilo-cli encrypt on a 64 MiB file of ordinary lines, side by side with
// tr and cp over the same file: median wall time and peak memory.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Figures {
    double seconds;
    long maxRssKiB;
};

Figures RunOnce(std::vector<std::string> argv, const std::string& in, const std::string& out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!in.empty())
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::perror(args[0]);
        return {0, 0};
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed\n", args[0]);
    return {s, usage.ru_maxrss};
}

Figures Median(int runs, const std::vector<std::string>& argv, const std::string& in, const std::string& out)
{
    std::vector<double> times;
    long rss = 0;
    for (int i = 0; i < runs; ++i) {
        const Figures f = RunOnce(argv, in, out);
        times.push_back(f.seconds);
        rss = std::max(rss, f.maxRssKiB);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], rss};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_cli PATH-TO-sigilo-cli\n");
        return 2;
    }
    const std::string cli = argv[1];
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

    const int runs = 7;
    const Figures tr = Median(runs, {"tr", "a-y", "b-z"}, plain, copy);
    const Figures cp = Median(runs, {"cp", plain, copy}, "", "");
    const Figures enc = Median(runs, {cli, "encrypt", plain, cipher}, "", "");
    const Figures dec = Median(runs, {cli, "decrypt", cipher, copy}, "", "");
    std::printf("64 MiB of ordinary lines, median of %d runs:\n", runs);
    std::printf("  tr 'a-y' 'b-z'       %.3f s  peak %ld MiB\n", tr.seconds, tr.maxRssKiB / 1024);
    std::printf("  cp                   %.3f s  peak %ld MiB\n", cp.seconds, cp.maxRssKiB / 1024);
    std::printf("  sigilo-cli encrypt   %.3f s  peak %ld MiB (%.2f x the file)\n", enc.seconds,
                enc.maxRssKiB / 1024, static_cast<double>(enc.maxRssKiB) * 1024 / static_cast<double>(size));
    std::printf("  sigilo-cli decrypt   %.3f s  peak %ld MiB\n", dec.seconds, dec.maxRssKiB / 1024);
    std::ifstream a(plain, std::ios::binary), b(copy, std::ios::binary);
    const std::string x((std::istreambuf_iterator<char>(a)), {}), y((std::istreambuf_iterator<char>(b)), {});
    std::printf("  decrypt restores the file: %s\n", x == y ? "yes" : "NO");
    return x == y ? 0 : 1;
}
