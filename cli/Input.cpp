#include "cli/Input.h"

#include "document/Failure.h"
#include "document/FileForm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sigilo::cli {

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
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw Failure::FromErrno(name_, errno);
    if (S_ISDIR(st.st_mode))
        throw Failure::FromErrno(name_, EISDIR);
    regular_ = S_ISREG(st.st_mode) && ::lseek(fd_, 0, SEEK_CUR) == 0;
}

void Input::Prepare(std::uint64_t streamLimit)
{
    constexpr std::size_t kHead = 512;
    std::string chunk(kChunk, '\0');
    LineCounter counter(kMaxDocumentBytes, name_);
    if (!regular_)
        spool_ = std::make_unique<Spool>();
    while (const std::size_t got = ReadSome(fd_, chunk.data(), chunk.size(), name_)) {
        const std::string_view piece(chunk.data(), got);
        if (head_.size() < kHead)
            head_.append(piece.substr(0, kHead - head_.size()));
        counter.Add(piece);
        size_ += got;
        if (spool_) {
            if (size_ > streamLimit)
                throw Failure(name_,
                              "la entrada pasa de " + std::to_string(streamLimit >> 20) +
                                  " MiB sin terminar; sigilo-cli no lee más de una entrada que no es un archivo");
            spool_->Write(piece);
        }
    }
    lines_ = counter.Count();
    if (spool_)
        spool_->Rewind();
    else if (::lseek(fd_, 0, SEEK_SET) != 0)
        throw Failure::FromErrno(name_, errno);
}

std::function<std::size_t(char*, std::size_t)> Input::Source()
{
    const int fd = spool_ ? spool_->Get() : fd_;
    const std::string& name = spool_ ? spool_->Name() : name_;
    return [fd, &name](char* to, std::size_t size) { return ReadSome(fd, to, size, name); };
}

} // namespace sigilo::cli
