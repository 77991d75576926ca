// The window's start-up beside a minimal Qt 6 program that shows one
// QPlainTextEdit (startup_reference): both started in turn, interleaved, under
// an Xvfb and a session bus of the benchmark's own, and timed from the fork to
// two X events: the map of the program's first window (MapNotify on the root
// window), and its answer to a window manager's ping (_NET_WM_PING) sent once
// it has answered a first one, sent at the map: by then it has handled what the
// map brought, its first paint included, and its event loop has come round
// again (settled). Beside them, the CPU time the process has used by then, all
// its threads, and before an exec too. Medians and quartiles of the runs.
//   bench_startup [--runs N] [PROGRAM [REFERENCE]]
#include "bench/Median.h"

#include <xcb/xcb.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using sigilo::bench::Median;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The strings as exec takes them, ending in a null pointer.
std::vector<char*> CStrings(const std::vector<std::string>& strings)
{
    std::vector<char*> all;
    all.reserve(strings.size() + 1);
    for (const auto& s : strings)
        all.push_back(const_cast<char*>(s.c_str()));
    all.push_back(nullptr);
    return all;
}

// Starts argv[0] (looked up in PATH) with env, its output appended to log and,
// when given, fd3 as its descriptor 3.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
            int fd3 = -1)
{
    std::vector<char*> args = CStrings(argv);
    std::vector<char*> vars = CStrings(env);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (fd3 >= 0)
            ::dup2(fd3, 3);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvpe(args[0], args.data(), vars.data());
        ::_exit(127);
    }
    ::close(out);
    return pid;
}

// A line the child writes into a pipe, within seconds.
std::string ReadLine(int fd, int seconds)
{
    std::string line;
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, seconds * 1000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    return line;
}

// A daemon the benchmark starts and, through a pipe as its descriptor 3, the
// line it writes there once it is ready (a display number, a bus address).
struct Daemon {
    pid_t pid = -1;
    std::string ready;

    Daemon(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log)
    {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0)
            return;
        pid = Start(argv, env, log, p[1]);
        ::close(p[1]);
        ready = ReadLine(p[0], 20);
        ::close(p[0]);
    }
    ~Daemon()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
};

// CPU time the process has used, in ms: every thread's time on a CPU.
double CpuMs(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir(dir.c_str()), ::closedir);
    double ns = 0;
    if (!tasks)
        return 0;
    while (const dirent* task = ::readdir(tasks.get())) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream stat(dir + "/" + task->d_name + "/schedstat");
        double onCpu = 0;
        if (stat >> onCpu)
            ns += onCpu;
    }
    return ns / 1e6;
}

struct Figures {
    double map = 0;
    double settled = 0;
    double cpu = 0;
};

class Display {
public:
    explicit Display(const std::string& name) : c_(xcb_connect(name.c_str(), nullptr))
    {
        if (xcb_connection_has_error(c_) != 0)
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // The maps and ends of top-level windows, and the answers to pings,
        // which Qt sends the root window as structure events.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        protocols_ = Atom("WM_PROTOCOLS");
        ping_ = Atom("_NET_WM_PING");
    }
    ~Display() { xcb_disconnect(c_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    [[nodiscard]] bool ok() const { return xcb_connection_has_error(c_) == 0 && ping_ != 0; }

    // One start of argv, up to its window settled; then it is ended, and its
    // window gone, before this returns.
    std::optional<Figures> Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                               const std::string& log)
    {
        Figures f;
        const Clock::time_point t0 = Clock::now();
        const pid_t pid = Start(argv, env, log);
        const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        xcb_window_t window = 0;
        int answers = 0;
        const Clock::time_point deadline = t0 + std::chrono::seconds(30);
        bool settled = false;
        while (!settled) {
            std::unique_ptr<xcb_generic_event_t, void (*)(void*)> event(Next(deadline, exited), std::free);
            if (!event)
                break;
            const auto type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && window == 0) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
                if (map->override_redirect != 0)
                    continue;
                f.map = Ms(Clock::now() - t0);
                window = map->window;
                Ping(window);
            } else if (type == XCB_CLIENT_MESSAGE && window != 0) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                if (message->type != protocols_ || message->data.data32[0] != ping_ ||
                    message->data.data32[2] != window)
                    continue;
                if (++answers == 1) {
                    Ping(window);
                } else {
                    f.settled = Ms(Clock::now() - t0);
                    f.cpu = CpuMs(pid);
                    settled = true;
                }
            }
        }
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        if (exited >= 0)
            ::close(exited);
        // The next start begins with no window of this one left.
        while (settled) {
            std::unique_ptr<xcb_generic_event_t, void (*)(void*)> event(
                Next(Clock::now() + std::chrono::seconds(10), -1), std::free);
            if (!event)
                return std::nullopt;
            if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
                reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window == window)
                break;
        }
        if (!settled)
            return std::nullopt;
        return f;
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        const auto cookie = xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> reply(xcb_intern_atom_reply(c_, cookie, nullptr),
                                                                        std::free);
        return reply ? reply->atom : 0;
    }

    void Ping(xcb_window_t window)
    {
        xcb_client_message_event_t ping{};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = window;
        ping.type = protocols_;
        ping.data.data32[0] = ping_;
        ping.data.data32[1] = XCB_CURRENT_TIME;
        ping.data.data32[2] = window;
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
        xcb_flush(c_);
    }

    // The next X event, or none once the deadline has passed or the child
    // (its pidfd, when given) has exited.
    xcb_generic_event_t* Next(Clock::time_point deadline, int exited)
    {
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(c_))
                return event;
            if (xcb_connection_has_error(c_) != 0)
                return nullptr;
            const double left = Ms(deadline - Clock::now());
            if (left <= 0)
                return nullptr;
            pollfd p[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {exited, POLLIN, 0}};
            ::poll(p, exited >= 0 ? 2 : 1, static_cast<int>(left) + 1);
            if (exited >= 0 && (p[1].revents & POLLIN) != 0)
                return xcb_poll_for_event(c_);
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t protocols_ = 0;
    xcb_atom_t ping_ = 0;
};

// The value below which a share q of the figures lie.
double Quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(std::lround(q * static_cast<double>(v.size() - 1)))];
}

struct Series {
    std::vector<double> map;
    std::vector<double> settled;
    std::vector<double> cpu;
};

void PrintRow(const char* name, const Series& s)
{
    std::printf("%-16s %8.1f  %6.1f-%-6.1f %8.1f  %6.1f-%-6.1f %8.1f  %6.1f-%-6.1f\n", name, Median(s.map),
                Quantile(s.map, 0.25), Quantile(s.map, 0.75), Median(s.settled), Quantile(s.settled, 0.25),
                Quantile(s.settled, 0.75), Median(s.cpu), Quantile(s.cpu, 0.25), Quantile(s.cpu, 0.75));
}

void Tail(const std::string& log)
{
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", all.substr(all.size() > 2000 ? all.size() - 2000 : 0).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 30;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            programs.emplace_back(argv[i]);
    }
    const std::string program = !programs.empty() ? programs[0] : SIGILO_PROGRAM;
    const std::string reference = programs.size() > 1 ? programs[1] : SIGILO_REFERENCE;

    char dirTemplate[] = "/tmp/bench_startup.XXXXXX";
    if (::mkdtemp(dirTemplate) == nullptr) {
        std::perror("bench_startup: mkdtemp");
        return 1;
    }
    const std::string dir = dirTemplate;
    std::filesystem::create_directory(dir + "/home");
    std::filesystem::create_directory(dir + "/run");
    std::filesystem::permissions(dir + "/run", std::filesystem::perms::owner_all);
    const std::string log = dir + "/log";
    const std::vector<std::string> base = {"PATH=/usr/bin:/bin", "HOME=" + dir + "/home", "LANG=C.UTF-8"};
    int status = 0;
    {
        Daemon x({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, base,
                 log);
        Daemon bus({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
                    "--address=unix:dir=" + dir + "/run"},
                   base, log);
        const std::string display = ":" + x.ready;
        Display screen(display);
        if (x.ready.empty() || bus.ready.empty() || !screen.ok()) {
            std::fputs("bench_startup: could not start Xvfb or dbus-daemon\n", stderr);
            Tail(log);
            status = 1;
        } else {
            std::vector<std::string> env = base;
            env.insert(env.end(), {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + dir + "/run", "QT_QPA_PLATFORM=xcb",
                                   "DBUS_SESSION_BUS_ADDRESS=" + bus.ready, "DBUS_SYSTEM_BUS_ADDRESS=" + bus.ready});
            Series mine;
            Series theirs;
            std::vector<double> ratios;
            for (int i = 0; i < runs && status == 0; ++i) {
                // Each goes first every other run.
                for (int turn = 0; turn < 2; ++turn) {
                    const bool ours = (turn == 0) == (i % 2 == 0);
                    const auto f = screen.Run({ours ? program : reference}, env, log);
                    if (!f) {
                        std::fprintf(stderr, "bench_startup: %s showed no window that settled\n",
                                     (ours ? program : reference).c_str());
                        Tail(log);
                        status = 1;
                        break;
                    }
                    Series& s = ours ? mine : theirs;
                    s.map.push_back(f->map);
                    s.settled.push_back(f->settled);
                    s.cpu.push_back(f->cpu);
                }
                if (status == 0)
                    ratios.push_back(mine.map.back() / theirs.map.back());
            }
            if (status == 0) {
                std::printf("start-up under Xvfb, %d runs of each, interleaved\n  program   %s\n  reference %s\n\n",
                            runs, program.c_str(), reference.c_str());
                std::printf("%-16s %8s  %-13s %8s  %-13s %8s  %-13s\n", "", "map (ms)", "quartiles", "settled",
                            "quartiles", "CPU (ms)", "quartiles");
                PrintRow("QPlainTextEdit", theirs);
                PrintRow("sigilo", mine);
                std::printf("\nsigilo / reference, medians: map %.2f x (target 1.05 x), settled %.2f x, CPU %.2f x\n",
                            Median(mine.map) / Median(theirs.map), Median(mine.settled) / Median(theirs.settled),
                            Median(mine.cpu) / Median(theirs.cpu));
                std::printf("per run, map: median %.2f x, quartiles %.2f-%.2f x\n", Median(ratios),
                            Quantile(ratios, 0.25), Quantile(ratios, 0.75));
            }
        }
    }
    std::filesystem::remove_all(dir);
    return status;
}
