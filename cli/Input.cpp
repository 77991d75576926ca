#include "cli/Input.h"

#include "document/Failure.h"
#include "document/FileForm.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sigilo::cli {
namespace {

bool SameContents(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

Input::Input(const std::string& path, int stdinFd) : name_(path == "-" ? std::string(kStdinName) : path)
{
    if (path == "-") {
        fd_ = stdinFd;
    } else {
        own_ = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (own_.Get() < 0)
            throw Failure::FromErrno(name_, errno);
        fd_ = own_.Get();
    }
    if (::fstat(fd_, &opened_) != 0)
        throw Failure::FromErrno(name_, errno);
    if (S_ISDIR(opened_.st_mode))
        throw Failure::FromErrno(name_, EISDIR);
    start_ = S_ISREG(opened_.st_mode) ? ::lseek(fd_, 0, SEEK_CUR) : -1;
    regular_ = start_ >= 0;
}

ByteSource Input::FirstPass(std::uint64_t streamLimit)
{
    if (regular_)
        return Source();
    spool_ = std::make_unique<Spool>();
    return [this, streamLimit, total = std::uint64_t{0}](char* to, std::size_t size) mutable {
        const std::size_t got = ReadSome(fd_, to, size, name_);
        total += got;
        if (total > streamLimit)
            throw Failure(name_, "la entrada pasa de " + std::to_string(streamLimit >> 20) +
                                     " MiB sin terminar; sigilo-cli no lee más de una entrada que no es un archivo");
        spool_->Write(std::string_view(to, got));
        return got;
    };
}

void Input::Prepare(std::uint64_t streamLimit)
{
    constexpr std::size_t kHead = 4096; // an armor's BEGIN line after white space
    std::string chunk(kChunk, '\0');
    LineCounter counter(kMaxDocumentBytes, name_);
    const ByteSource read = FirstPass(streamLimit);
    std::uint64_t size = 0;
    while (const std::size_t got = read(chunk.data(), chunk.size())) {
        const std::string_view piece(chunk.data(), got);
        if (head_.size() < kHead)
            head_.append(piece.substr(0, kHead - head_.size()));
        counter.Add(piece);
        size += got;
    }
    size_ = size;
    lines_ = counter.Count();
    Rewind();
}

void Input::Rewind()
{
    if (spool_) {
        spool_->Rewind();
        return;
    }
    struct stat now {};
    if (::fstat(fd_, &now) != 0)
        throw Failure::FromErrno(name_, errno);
    if (!SameContents(now, opened_))
        throw Failure(name_, std::string(text::kChangedWhileRead));
    if (::lseek(fd_, start_, SEEK_SET) != start_)
        throw Failure::FromErrno(name_, errno);
}

ByteSource Input::Source()
{
    const int fd = spool_ ? spool_->Get() : fd_;
    const std::string& name = spool_ ? spool_->Name() : name_;
    return [fd, &name](char* to, std::size_t size) { return ReadSome(fd, to, size, name); };
}

void Input::CheckUnchanged(std::uint64_t read) const
{
    if (!regular_)
        return;
    struct stat now {};
    if (::fstat(fd_, &now) != 0)
        throw Failure::FromErrno(name_, errno);
    if (!SameContents(now, opened_) || read != static_cast<std::uint64_t>(opened_.st_size - start_))
        throw Failure(name_, std::string(text::kChangedWhileRead));
}

} // namespace sigilo::cli
