#pragma once

#include "cli/Descriptor.h"
#include "cli/Output.h"

#include <sys/stat.h>

#include <optional>
#include <string>

namespace sigilo::cli {

// A regular file replaced whole, and only once the run succeeded: the new
// contents go into a file with no name beside it (a hidden name where the
// file system has no unnamed files), which takes the old file's mode and,
// where allowed, its owner, and is then synced and put in its place.
class ReplacedFile final : public Output {
public:
    // target: the file to replace, links followed; old: what it is now, if it
    // exists.
    ReplacedFile(std::string name, const std::string& target, const std::optional<struct stat>& old, bool unnamedFiles);
    ~ReplacedFile() override;
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    void Write(std::string_view data) override;
    void Commit() override;

private:
    void KeepOwnerAndMode();

    std::string dir_;
    std::string base_;
    Fd dirFd_;
    Fd file_;              // the new contents
    std::string linkName_; // a hidden name, while one exists
    std::optional<struct stat> old_;
};

} // namespace sigilo::cli
