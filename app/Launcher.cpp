// The program started as sigilo: it sets glibc's tunables that overwrite
// freed memory (ui/FreedMemory.h), which glibc reads only as a program starts,
// and starts the window's program with them, so that the window loads its
// libraries once. It calls the C library only and loads nothing else; the
// window's program is named sigilo too, for ps, top and pkill.
#include "ui/FreedMemory.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using sigilo::ui::kFreedMemoryMark;
using sigilo::ui::kFreedMemoryTunables;
using sigilo::ui::kTunablesVariable;

int main(int argc, char** argv)
{
    char window[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", window, sizeof window - 1);
    if (n > 0)
        window[n] = 0;
    const char* slash = n > 0 ? std::strrchr(window, '/') : nullptr;
    const std::size_t dir = slash != nullptr ? static_cast<std::size_t>(slash - window) : 0;
    const char relative[] = "/" SIGILO_WINDOW_PROGRAM;
    if (slash == nullptr || dir + sizeof relative > sizeof window) {
        std::fputs("sigilo: no se encuentra la carpeta del programa (/proc/self/exe)\n", stderr);
        return 127;
    }
    std::memcpy(window + dir, relative, sizeof relative);

    // glibc ignores tunables in a set-user-ID start.
    if (::getauxval(AT_SECURE) == 0) {
        const char* old = std::getenv(kTunablesVariable);
        const std::size_t oldSize = old != nullptr ? std::strlen(old) : 0;
        auto* tunables = static_cast<char*>(std::malloc(oldSize + sizeof kFreedMemoryTunables + 1));
        if (tunables != nullptr) {
            if (oldSize > 0)
                std::snprintf(tunables, oldSize + sizeof kFreedMemoryTunables + 1, "%s:%s", old, kFreedMemoryTunables);
            else
                std::memcpy(tunables, kFreedMemoryTunables, sizeof kFreedMemoryTunables);
            if (::setenv(kTunablesVariable, tunables, 1) == 0)
                ::setenv(kFreedMemoryMark, "1", 1);
        }
    }
    char name[] = "sigilo";
    char* none[] = {name, nullptr};
    ::execv(window, argc > 0 ? argv : none);
    std::fprintf(stderr, "sigilo: no se ha podido iniciar %s: %s\n", window, std::strerror(errno));
    return 127;
}
