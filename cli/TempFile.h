#pragma once

#include "cli/Descriptor.h"

#include <string>
#include <string_view>

// Temporary files: unnamed where the file system has them, else under a
// fresh hidden name (".sigilo-" and twelve random letters) that is removed
// on failure and on the catchable signals (see SignalCleanup.h).
namespace sigilo::cli {

// $TMPDIR, else /tmp.
[[nodiscard]] std::string TempFolder();

// A new file (mode 0600) in the folder dirFd (at dirPath), unnamed when
// unnamed is asked and the file system has such files; else under a fresh
// hidden name, put in name and registered for removal. Throws Failure for
// failureName.
[[nodiscard]] Fd CreateTemporary(int dirFd, const std::string& dirPath, bool unnamed, std::string& name,
                                 const std::string& failureName);

// Gives the unnamed file fd a fresh hidden name in dirFd (registered for
// removal) and returns it. Throws Failure for failureName.
[[nodiscard]] std::string NameUnnamed(int fd, int dirFd, const std::string& dirPath, const std::string& failureName);

// A file with no name in the temporary folder, for data that must wait; it
// is gone when closed, whatever happens to the process.
class Spool {
public:
    Spool();
    void Write(std::string_view data) { WriteAll(fd_.Get(), data, name_); }
    // Back to the start, for reading what was written.
    void Rewind();
    [[nodiscard]] int Get() const { return fd_.Get(); }
    [[nodiscard]] const std::string& Name() const { return name_; }

private:
    std::string name_;
    Fd fd_;
};

} // namespace sigilo::cli
