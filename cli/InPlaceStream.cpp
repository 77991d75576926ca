#include "cli/InPlaceStream.h"

#include "cli/Descriptor.h"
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
    return flags >= 0 && ((flags & O_APPEND) || ::lseek(fd, 0, SEEK_CUR) == st.st_size);
}

InPlaceStream::InPlaceStream(std::string name, int fd) : Output(std::move(name)), fd_(fd)
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw Failure::FromErrno(Name(), errno);
    from_ = st.st_size;
    SetPendingCutBack(fd_, from_);
}

InPlaceStream::~InPlaceStream()
{
    if (from_ >= 0) {
        (void)::ftruncate(fd_, from_);
        ClearPendingCutBack();
    }
}

void InPlaceStream::Write(std::string_view data) { WriteAll(fd_, data, Name()); }

void InPlaceStream::Commit()
{
    ClearPendingCutBack();
    from_ = -1;
}

} // namespace sigilo::cli
