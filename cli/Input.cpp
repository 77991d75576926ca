/*
 * Opens the input, a path or standard input, and records its stat. A regular file is read again by
 * seeking back to where its descriptor stood, after checking that its size and modification time
 * have not changed. Any other stream is copied into a Spool during the first pass, and later
 * passes read the spool. Prepare runs that pass to count lines and keep the head, then rewinds.
 * SpoolWhole reads a stream whole before any prompt.
 */
#include "cli/Input.h"

#include "document/Failure.h"
#include "document/FileForm.h"
#include "protect/AgeArmor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sigilo::cli {
namespace {

bool SameContents(const struct stat& a, const struct stat& b)
{
    // Size and modification time, to the nanosecond, must both match.
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

Failure PastLimit(const std::string& name, std::uint64_t limit)
{
    // limit >> 20 is in MiB; kMaxStreamedInput, 16 << 30, shows as 16384.
    return Failure(name, "la entrada pasa de " + std::to_string(limit >> 20) +
                             " MiB sin terminar; sigilo-cli no lee más de una entrada que no es un archivo");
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
    // A regular file is read from its current offset, not from 0. If lseek fails, start_ is -1 and
    // the file is then handled as a stream.
    start_ = S_ISREG(opened_.st_mode) ? ::lseek(fd_, 0, SEEK_CUR) : -1;
    regular_ = start_ >= 0;
}

ByteSource Input::FirstPass(std::uint64_t streamLimit)
{
    // A file, or a stream already spooled whole, needs no spool; it is read directly.
    if (regular_ || whole_)
        return Source();
    spool_ = std::make_unique<Spool>();
    // total lives in this lambda, so the limit counts this pass's bytes only.
    return [this, streamLimit, total = std::uint64_t{0}](char* to, std::size_t size) mutable {
        const std::size_t got = ReadSome(fd_, to, size, name_);
        total += got;
        if (total > streamLimit)
            throw PastLimit(name_, streamLimit);
        spool_->Write(std::string_view(to, got));
        return got;
    };
}

void Input::SpoolWhole(std::uint64_t streamLimit)
{
    if (regular_ || whole_)
        return;
    const bool terminal = ::isatty(fd_) != 0;
    const ByteSource spooled = FirstPass(streamLimit);
    std::string chunk(kChunk, '\0');
    std::string line; // a terminal's line so far
    std::uint64_t total = 0;
    while (true) {
        if (!terminal) {
            if (spooled(chunk.data(), chunk.size()) == 0)
                break;
            continue;
        }
        // A terminal gives a line at a time: read no further than the END line.
        const std::size_t got = TerminalRead(chunk.data(), chunk.size());
        if (got == 0)
            break;
        total += got;
        if (total > streamLimit)
            throw PastLimit(name_, streamLimit);
        spool_->Write(std::string_view(chunk.data(), got));
        line.append(chunk.data(), got);
        // Finds the last complete line. For example, line "abc\nEND\n" gives end 7; last is
        // "abc\nEND", cut after its newline to "END"; a trailing '\r' is dropped too.
        const auto end = line.rfind('\n');
        if (end == std::string::npos)
            continue;
        std::string_view last = std::string_view(line).substr(0, end);
        last = last.substr(last.rfind('\n') == std::string_view::npos ? 0 : last.rfind('\n') + 1);
        if (!last.empty() && last.back() == '\r')
            last.remove_suffix(1);
        if (last == protect::kArmorEndLine)
            break;
        // Keeps only the unfinished tail for the next read.
        line.erase(0, end + 1);
    }
    // Later passes read the spool from its start.
    spool_->Rewind();
    whole_ = true;
}

std::size_t Input::TerminalRead(char* to, std::size_t size) const
{
    while (true) {
        const ssize_t r = ::read(fd_, to, size);
        if (r >= 0)
            return static_cast<std::size_t>(r);
        if (errno != EINTR)
            throw Failure::FromErrno(name_, errno);
    }
}

std::string Input::Start(std::size_t size) const
{
    const int fd = spool_ ? spool_->Get() : fd_;
    // pread leaves the offset where it is, which is why Start does not move reading.
    const off_t from = spool_ ? 0 : start_;
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t r = ::pread(fd, bytes.data() + got, size - got, from + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw Failure::FromErrno(name_, errno);
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    bytes.resize(got);
    return bytes;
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
    // name is captured by reference, so this Input, and its spool if any, must outlive the source.
    return [fd, &name](char* to, std::size_t size) { return ReadSome(fd, to, size, name); };
}

void Input::CheckUnchanged(std::uint64_t read) const
{
    if (!regular_)
        return;
    struct stat now {};
    if (::fstat(fd_, &now) != 0)
        throw Failure::FromErrno(name_, errno);
    // A file read to its end must yield exactly st_size minus start_ bytes.
    if (!SameContents(now, opened_) || read != static_cast<std::uint64_t>(opened_.st_size - start_))
        throw Failure(name_, std::string(text::kChangedWhileRead));
}

} // namespace sigilo::cli
