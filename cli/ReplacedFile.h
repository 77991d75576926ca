#pragma once

#include "cli/Descriptor.h"
#include "cli/Output.h"

#include <sys/stat.h>

#include <optional>
#include <string>

namespace sigilo::cli {

// A regular file replaced whole, and only once the run succeeded: the new
// contents go into a file with no name beside it (a hidden name where the
// file system has no unnamed files), which takes what decides the old file's
// access (CopyAccess: owner and group where allowed, mode, ACL, extended
// attributes), and is then synced and put in its place. A file this user
// could not open for writing is refused from the start. The old file's other
// hard links keep the old contents, which is said on noticeFd.
class ReplacedFile final : public Output {
public:
    // target: the file to replace, links followed; old: what it is now, if it
    // exists.
    ReplacedFile(std::string name, const std::string& target, const std::optional<struct stat>& old, bool unnamedFiles,
                 int noticeFd);
    ~ReplacedFile() override;
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    void Write(std::string_view data) override;
    void Commit() override;
    [[nodiscard]] bool UnnamedUntilCommit() const override { return linkName_.empty(); }

private:
    void KeepAccess();
    void SayOtherLinks(nlink_t links) const;

    std::string target_;
    std::string dir_;
    std::string base_;
    Fd dirFd_;
    Fd file_;              // the new contents
    std::string linkName_; // a hidden name, while one exists
    std::optional<struct stat> old_;
    int noticeFd_;
};

} // namespace sigilo::cli
