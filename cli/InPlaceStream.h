#pragma once

#include "cli/Output.h"

#include <sys/types.h>

namespace sigilo::cli {

// A stream that is itself a regular file (a shell's "> file" or ">> file"),
// written in place after its old end, to which a failure or a catchable
// signal cuts it back.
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

private:
    int fd_;
    off_t from_ = -1; // the old end, while a failure would cut back to it
};

} // namespace sigilo::cli
