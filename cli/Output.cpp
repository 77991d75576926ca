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
#include <unistd.h>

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

// Refuses to write over any other file the run reads: a key, the list of
// recipients or the password would be lost.
void RefuseReads(const struct stat& output, const std::vector<ReadFile>& reads, const std::string& name)
{
    for (const ReadFile& r : reads) {
        struct stat st {};
        const bool known = r.path == "-" ? ::fstat(r.fd, &st) == 0 : ::stat(r.path.c_str(), &st) == 0;
        if (known && SharesData(st, output))
            throw Failure(name, "es el mismo archivo que " + r.said);
    }
}

// The folder (device and inode) and the name a path ends at, links followed.
struct Entry {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string base;
};
std::optional<Entry> EntryOf(const std::string& target)
{
    struct stat dir {};
    if (::stat(DirName(target).c_str(), &dir) != 0)
        return std::nullopt;
    return Entry{dir.st_dev, dir.st_ino, BaseName(target)};
}

// A named OUTPUT that is the named INPUT, through symbolic links or not: the
// one case where INPUT may be the output, since it is replaced only at the
// end and read meanwhile as it was.
bool IsInputByName(const std::string& target, const std::string& inputPath, const std::string& name)
{
    if (inputPath.empty() || inputPath == "-")
        return false;
    const auto out = EntryOf(target);
    const auto in = EntryOf(FollowLinks(inputPath, name));
    return out && in && out->dev == in->dev && out->ino == in->ino && out->base == in->base;
}

} // namespace

void RefuseBinaryToTerminal(const std::string& path, int stdoutFd, bool armor)
{
    if (!armor && path == "-" && ::isatty(stdoutFd) != 0)
        throw Failure(std::string(kStdoutName), "es un terminal, y un documento protegido en binario no se muestra en "
                                                "él: use --armor para tenerlo en texto, o redirija la salida a un "
                                                "archivo");
}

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
            if (exists) {
                RefuseReads(st, rules.reads, name);
                if (!IsInputByName(target, rules.inputPath, name))
                    RefuseInput(st, rules.inputFd, name);
            }
            const std::optional<struct stat> old = exists ? std::optional(st) : std::nullopt;
            return std::make_unique<ReplacedFile>(std::move(name), target, old, rules.unnamedFiles, rules.noticeFd);
        }
    }
    struct stat st {};
    if (::fstat(streamFd, &st) != 0)
        throw Failure::FromErrno(name, errno);
    RefuseReads(st, rules.reads, name);
    RefuseInput(st, rules.inputFd, name);
    if (InPlaceStream::Fits(streamFd))
        return std::make_unique<InPlaceStream>(std::move(name), streamFd);
    if (!rules.spoolStreams)
        return std::make_unique<DirectStream>(std::move(name), streamFd, std::move(own));
    return std::make_unique<SpooledStream>(std::move(name), streamFd, std::move(own));
}

} // namespace sigilo::cli
