#pragma once

namespace sigilo::ui {

// glibc's tunables that make it overwrite the heap memory it frees, so the
// copies of typed passphrases and of a protected document's text that Qt
// frees do not stay readable in the process: glibc.malloc.perturb (fill what
// is freed) and glibc.malloc.tcache_count=0 (whose cache would skip the fill).
// glibc reads them only as a program starts, so they must be set before.
inline constexpr const char kTunablesVariable[] = "GLIBC_TUNABLES";
inline constexpr const char kFreedMemoryTunables[] = "glibc.malloc.perturb=165:glibc.malloc.tcache_count=0";
// Set beside them, by the launcher (app/Launcher) or a restart, for one start
// only: that start knows they were set for it, and does not start again.
inline constexpr const char kFreedMemoryMark[] = "SIGILO_FREED_MEMORY";

// Makes sure the tunables are in force: when they are not (the program was
// started without the launcher), it starts itself again, at once, with them.
// Call it first thing in main, while the process has one thread. Returns when
// the tunables are in effect, or when the program cannot be started again.
void OverwriteFreedMemory();

// Whether this process was started with those tunables.
[[nodiscard]] bool FreedMemoryIsOverwritten();

} // namespace sigilo::ui
