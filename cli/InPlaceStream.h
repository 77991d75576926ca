#pragma once

#include "cli/Output.h"

#include <sys/types.h>

namespace sigilo::cli {

// A stream that is itself a regular file (a shell's "> file" or ">> file"),
// written in place after its old end. A failure or a catchable signal cuts
// it back, but only while the file ends where this run's bytes end: what
// another process wrote to it meanwhile is never cut away.
class InPlaceStream final : public Output {
public:
    // Whether fd is such a stream, positioned at its end or appending.
    [[nodiscard]] static bool Fits(int fd);

    InPlaceStream(std::string name, int fd);
    ~InPlaceStream() override;
    InPlaceStream(const InPlaceStream&) = delete;
    InPlaceStream& operator=(const InPlaceStream&) = delete;

    void Write(std::string_view data) override;
    void Commit() override;
    // Says on errFd when the file was left as it is.
    void Abandon(int errFd) override;

private:
    // Cuts back if it may; false when it leaves the file.
    bool TakeBack();
    [[nodiscard]] std::string PartialNote() const;

    int fd_;
    off_t from_ = -1; // the old end, while a failure would cut back to it
    off_t end_ = -1;  // where this run's bytes end
    off_t most_ = -1; // where they may end, while a write is under way
};

} // namespace sigilo::cli
