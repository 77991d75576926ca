#pragma once

#include "cli/Descriptor.h"
#include "cli/Output.h"

namespace sigilo::cli {

// A stream that cannot be taken back (a pipe, a terminal, a device), written
// as the run goes: for a run that has proven its whole output first, so that
// nothing of it waits in a spool on disk.
class DirectStream final : public Output {
public:
    // own: the stream's descriptor where this output opened it.
    DirectStream(std::string name, int fd, Fd own);

    void Write(std::string_view data) override { WriteAll(fd_, data, Name()); }
    void Commit() override { CloseChecked(own_, Name()); }

private:
    int fd_;
    Fd own_;
};

} // namespace sigilo::cli
