#pragma once

namespace sigilo::ui {

// Makes glibc overwrite the heap memory it frees, so the copies of typed
// passphrases and of a protected document's text that Qt frees do not stay
// readable in the process: the program starts itself again, at once, with
// glibc's tunables glibc.malloc.perturb (fill what is freed) and
// glibc.malloc.tcache_count=0 (whose cache would skip the fill). Call it
// first thing in main, while the process has one thread. Returns when the
// tunables are in effect, or when the program cannot be started again.
void OverwriteFreedMemory();

// Whether this process was started with those tunables.
[[nodiscard]] bool FreedMemoryIsOverwritten();

} // namespace sigilo::ui
