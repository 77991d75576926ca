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

void SetPendingCutBack(int fd, off_t length);
void ClearPendingCutBack();

// Undoes what is pending on SIGINT, SIGTERM and SIGHUP before the signal ends
// the process, and turns a file-size limit into EFBIG instead of a silent
// SIGXFSZ. For main().
void InstallSignalHandling();

} // namespace sigilo::cli
