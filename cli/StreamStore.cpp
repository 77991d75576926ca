#include "cli/StreamStore.h"

#include "cli/Report.h"
#include "document/Failure.h"

#include <stdexcept>

namespace sigilo::cli {

StreamLineStore::StreamLineStore(Input& input, Output& output)
    : input_(input), reader_(input.Source(), Input::kChunk), output_(output)
{
    writer_.Reserve(kFlush + (kFlush >> 2));
}

std::string_view StreamLineStore::ReadLine(std::size_t index)
{
    if (index != next_)
        throw std::logic_error("lines must be read in order");
    if (!reader_.Next(line_))
        throw Failure(input_.Name(), std::string(text::kChangedWhileRead));
    ++next_;
    return line_;
}

void StreamLineStore::WriteLine(std::size_t, std::string_view line)
{
    writer_.AddLine(line);
    if (writer_.Bytes().size() >= kFlush) {
        output_.Write(writer_.Bytes());
        writer_.Drain();
    }
}

void StreamLineStore::Finish()
{
    std::size_t rest = 0;
    while (reader_.Next(line_)) {
        // Only that empty line may follow the counted ones.
        if (++rest > 1 || !line_.empty())
            throw Failure(input_.Name(), std::string(text::kChangedWhileRead));
        writer_.AddLine(line_);
    }
    output_.Write(writer_.Bytes());
    writer_.Drain();
    output_.Commit();
}

TerminalProgress::~TerminalProgress()
{
    if (drawn_)
        Print(fd_, "\n");
}

void TerminalProgress::Show(int percent)
{
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::string bar = "\rsigilo-cli [";
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    bar += "] " + std::to_string(percent) + " %";
    Print(fd_, bar);
    drawn_ = true;
}

} // namespace sigilo::cli
