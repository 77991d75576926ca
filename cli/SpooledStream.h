#pragma once

#include "cli/Descriptor.h"
#include "cli/Output.h"
#include "cli/TempFile.h"

namespace sigilo::cli {

// A stream that cannot be taken back (a pipe, a terminal, a device): the
// output waits in a spool and is written to it once the run succeeded.
class SpooledStream final : public Output {
public:
    // own: the stream's descriptor where this output opened it.
    SpooledStream(std::string name, int fd, Fd own);

    void Write(std::string_view data) override { spool_.Write(data); }
    void Commit() override;

private:
    int fd_;
    Fd own_;
    Spool spool_;
};

} // namespace sigilo::cli
