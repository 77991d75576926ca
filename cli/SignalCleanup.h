#pragma once

#include <sys/types.h>

#include <string>

// What a run leaves to undo if a signal ends it: a named temporary file to
// remove, a stream written in place to cut back. Set and cleared outside the
// handler only, with the signals of interest not blocked.
namespace sigilo::cli {

// At most one name at a time; a new one replaces the old.
void SetPendingRemoval(const std::string& path);
void ClearPendingRemoval();

// fd was length long before the run wrote after it. A signal cuts it back
// only while it ends where the run's own bytes may end: from end, where they
// are known to end, to most, where the write under way would take them
// (SetPendingCutBackEnd before each write with both, and after it with the
// new end twice); else it leaves it and says note on standard error.
void SetPendingCutBack(int fd, off_t length, const std::string& note);
void SetPendingCutBackEnd(off_t end, off_t most);
void ClearPendingCutBack();

// Cuts fd back to length if it ends between end and most, as this run may
// have left it; false when it leaves it, because it does not. Safe in a
// signal handler.
bool CutBackIfOnlyOurs(int fd, off_t length, off_t end, off_t most) noexcept;

// Undoes what is pending on SIGINT, SIGTERM and SIGHUP before the signal ends
// the process, and turns a file-size limit into EFBIG instead of a silent
// SIGXFSZ. For main().
void InstallSignalHandling();

} // namespace sigilo::cli
