#include "cli/Output.h"

#include "cli/Descriptor.h"
#include "cli/InPlaceStream.h"
#include "cli/PathName.h"
#include "cli/ReplacedFile.h"
#include "cli/SpooledStream.h"
#include "document/Failure.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace sigilo::cli {

std::unique_ptr<Output> OpenOutput(const std::string& path, int stdoutFd, bool unnamedFiles, int noticeFd)
{
    std::string name = path == "-" ? std::string(kStdoutName) : path;
    int streamFd = stdoutFd;
    Fd own;
    if (path != "-") {
        std::string target = FollowLinks(path, name);
        const int fd = DescriptorName(target);
        struct stat st {};
        const bool exists = ::stat(target.c_str(), &st) == 0;
        if (fd >= 0) {
            if (::fstat(fd, &st) != 0)
                throw Failure::FromErrno(name, errno);
            streamFd = fd;
        } else if (exists && !S_ISREG(st.st_mode)) {
            if (S_ISDIR(st.st_mode))
                throw Failure::FromErrno(name, EISDIR);
            own = Fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
            if (own.Get() < 0)
                throw Failure::FromErrno(name, errno);
            streamFd = own.Get();
        } else {
            const std::optional<struct stat> old = exists ? std::optional(st) : std::nullopt;
            return std::make_unique<ReplacedFile>(std::move(name), target, old, unnamedFiles, noticeFd);
        }
    }
    if (InPlaceStream::Fits(streamFd))
        return std::make_unique<InPlaceStream>(std::move(name), streamFd);
    return std::make_unique<SpooledStream>(std::move(name), streamFd, std::move(own));
}

} // namespace sigilo::cli
