/*
 * Connects an input and an output to RunStream. The reader pulls chunks from the input, counting
 * bytes and showing each chunk to the UTF-8 check. Next hands lines to the run and checks them
 * against the counted lines. Put sends each result through the writer to the output set by Run.
 * Run sets the output, runs the cipher, checks the input is unchanged, flushes the writer and
 * commits the output.
 */
#include "cli/StreamStore.h"

#include "cli/Report.h"
#include "document/Failure.h"


namespace sigilo::cli {

namespace {

constexpr std::size_t kHead = 4096; // an armor's BEGIN line after white space

} // namespace

StreamLineStore::StreamLineStore(Input& input, bool counted, std::size_t maxLine, Encoding encoding)
    : input_(input), counted_(counted), reader_(
                                            [this, source = input.Source()](char* to, std::size_t size) {
                                                const std::size_t got = source(to, size);
                                                read_ += got;
                                                // Each chunk goes to utf8_ as it is read, before it
                                                // is split into lines.
                                                if (utf8_)
                                                    utf8_->Read(std::string_view(to, got));
                                                return got;
                                            },
                                            Input::kChunk, maxLine, input.Name()),
      writer_([this](std::string_view bytes) { output_->Write(bytes); }, Input::kChunk)
{
    if (encoding == Encoding::Utf8)
        utf8_.emplace(input.Name());
}

std::string_view StreamLineStore::Head() { return reader_.Head(kHead); }

void StreamLineStore::Run(RunKind kind, const LineCipher& cipher, Output& output, ProgressView& view)
{
    output_ = &output;
    // A total of 0 means no per-cent is shown when the lines were not counted.
    RunStream(kind, cipher, *this, counted_ ? input_.Lines() : 0, view);
    // A regular file must still end where it did.
    input_.CheckUnchanged(read_);
    // The writer is flushed before Commit, so its last partial chunk is in the output that takes
    // the document's place.
    writer_.Flush();
    output.Commit();
}

bool StreamLineStore::Next(std::string& line)
{
    // For example, with 3 lines counted: a fourth line (next_ == 3) passes only if it is empty; a
    // fifth always throws; and the end met at next_ == 2 throws.
    const bool more = reader_.Next(line);
    // Only the empty line after a final break may follow the counted ones.
    if (counted_ &&
        (more ? next_ > input_.Lines() || (next_ == input_.Lines() && !line.empty()) : next_ < input_.Lines()))
        throw Failure(input_.Name(), std::string(text::kChangedWhileRead));
    if (utf8_ && more)
        utf8_->ToCipher(line, next_);
    ++next_;
    return more;
}

void StreamLineStore::Put(std::string_view line)
{
    if (utf8_)
        utf8_->FromCipher(line, put_++, writer_);
    else
        writer_.AddLine(line);
}

TerminalProgress::~TerminalProgress()
{
    // A newline only after a bar was drawn, so later messages start on a line of their own.
    if (drawn_)
        Print(fd_, "\n");
}

void TerminalProgress::Show(int percent)
{
    constexpr int kWidth = 40;
    // For example, 50 per-cent fills 20 of the 40 cells with '#' and leaves 20 as '.'.
    const int filled = percent * kWidth / 100;
    // The leading "\r" puts each draw over the last on the same terminal line.
    std::string bar = "\rsigilo-cli [";
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    bar += "] " + std::to_string(percent) + " %";
    Print(fd_, bar);
    drawn_ = true;
}

} // namespace sigilo::cli
