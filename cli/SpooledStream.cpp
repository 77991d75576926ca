/*
 * Holds the output in an unnamed Spool while the run writes, so nothing reaches a stream that
 * cannot be taken back until Commit. Commit copies the spool to the stream in one pass and closes
 * the descriptor it owns.
 */
#include "cli/SpooledStream.h"

#include "cli/Input.h"
#include "document/Failure.h"

#include <sys/sendfile.h>

#include <cerrno>

namespace sigilo::cli {

SpooledStream::SpooledStream(std::string name, int fd, Fd own) : Output(std::move(name)), fd_(fd), own_(std::move(own))
{
}

void SpooledStream::Commit()
{
    spool_.Rewind();
    // The kernel copies where it can; where it cannot, read and write.
    bool copied = false;
    while (true) {
        const ssize_t n = ::sendfile(fd_, spool_.Get(), nullptr, Input::kChunk);
        if (n > 0) {
            copied = true;
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        // Only an EINVAL or ENOSYS refusal before any byte was copied falls back to read and
        // write. Any other error, or one after bytes went, throws a Failure.
        if (copied || (errno != EINVAL && errno != ENOSYS))
            throw Failure::FromErrno(Name(), errno);
        std::string chunk(Input::kChunk, '\0');
        while (const std::size_t got = ReadSome(spool_.Get(), chunk.data(), chunk.size(), spool_.Name()))
            WriteAll(fd_, std::string_view(chunk.data(), got), Name());
        break;
    }
    // A close that fails is reported as a failure too.
    CloseChecked(own_, Name());
}

} // namespace sigilo::cli
