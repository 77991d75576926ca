#include "cli/Output.h"

#include "cli/Descriptor.h"
#include "cli/DirectStream.h"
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
namespace {

// Refuses to write into the file the input is read from: a stream would
// read its own output and never end, a replaced file would lose its text.
void RefuseInput(const struct stat& output, int inputFd, const std::string& name)
{
    struct stat input {};
    if (inputFd >= 0 && ::fstat(inputFd, &input) == 0 && SharesData(input, output))
        throw Failure(name, "es el mismo archivo que ENTRADA");
}

} // namespace

std::unique_ptr<Output> OpenOutput(const std::string& path, int stdoutFd, const OutputRules& rules)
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
            streamFd = fd;
        } else if (exists && !S_ISREG(st.st_mode)) {
            if (S_ISDIR(st.st_mode))
                throw Failure::FromErrno(name, EISDIR);
            own = Fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
            if (own.Get() < 0)
                throw Failure::FromErrno(name, errno);
            streamFd = own.Get();
        } else {
            if (exists)
                RefuseInput(st, rules.inputFd, name);
            const std::optional<struct stat> old = exists ? std::optional(st) : std::nullopt;
            return std::make_unique<ReplacedFile>(std::move(name), target, old, rules.unnamedFiles, rules.noticeFd);
        }
    }
    struct stat st {};
    if (::fstat(streamFd, &st) != 0)
        throw Failure::FromErrno(name, errno);
    RefuseInput(st, rules.inputFd, name);
    if (InPlaceStream::Fits(streamFd))
        return std::make_unique<InPlaceStream>(std::move(name), streamFd);
    if (!rules.spoolStreams)
        return std::make_unique<DirectStream>(std::move(name), streamFd, std::move(own));
    return std::make_unique<SpooledStream>(std::move(name), streamFd, std::move(own));
}

} // namespace sigilo::cli
