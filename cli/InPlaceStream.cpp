/*
 * Appends output to a regular file already open, after its old end. Each write keeps the range on
 * record with the signal cleanup, so a handler can cut back without this object. Commit clears
 * that record. Destruction or Abandon without Commit calls TakeBack, which passes the old end, the
 * written end and the possible end to CutBackIfOnlyOurs. from_ set to -1 makes TakeBack run at
 * most once.
 */
#include "cli/InPlaceStream.h"

#include "cli/Descriptor.h"
#include "cli/Report.h"
#include "cli/SignalCleanup.h"
#include "document/Failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sigilo::cli {

bool InPlaceStream::Fits(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    // O_APPEND writes always land at the end. Otherwise the offset must equal the size: a nonempty
    // file opened at offset 0 does not fit.
    return flags >= 0 && ((flags & O_APPEND) || ::lseek(fd, 0, SEEK_CUR) == st.st_size);
}

InPlaceStream::InPlaceStream(std::string name, int fd) : Output(std::move(name)), fd_(fd)
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw Failure::FromErrno(Name(), errno);
    from_ = st.st_size;
    end_ = from_;
    most_ = from_;
    // The note is escaped here, so a signal handler finds it ready.
    SetPendingCutBack(fd_, from_, "sigilo-cli: " + Escaped(PartialNote()) + "\n");
}

InPlaceStream::~InPlaceStream() { TakeBack(); }

std::string InPlaceStream::PartialNote() const
{
    return Name() + ": se ha dejado a medias, porque otro proceso también ha escrito en el archivo";
}

void InPlaceStream::Write(std::string_view data)
{
    // Counted as it goes, so that a write cut short is still known for ours;
    // a signal that comes as a write returns finds the end it may reach on
    // record too.
    while (!data.empty()) {
        // most_ is recorded before the write, so a signal arriving while it runs may cut up to
        // this many bytes.
        most_ = end_ + static_cast<off_t>(data.size());
        SetPendingCutBackEnd(end_, most_);
        const ssize_t w = ::write(fd_, data.data(), data.size());
        if (w < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            // On failure, nothing of this piece is counted as ours.
            most_ = end_;
            SetPendingCutBackEnd(end_, end_);
            throw Failure::FromErrno(Name(), error);
        }
        end_ += w;
        most_ = end_;
        SetPendingCutBackEnd(end_, end_);
        data.remove_prefix(static_cast<std::size_t>(w));
    }
}

void InPlaceStream::Commit()
{
    ClearPendingCutBack();
    from_ = -1;
}

bool InPlaceStream::TakeBack()
{
    if (from_ < 0)
        return true;
    ClearPendingCutBack();
    const bool cut = CutBackIfOnlyOurs(fd_, from_, end_, most_);
    from_ = -1;
    return cut;
}

void InPlaceStream::Abandon(int errFd)
{
    if (!TakeBack())
        Say(errFd, PartialNote());
}

} // namespace sigilo::cli
