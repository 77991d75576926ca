// Any bytes as a document file: reading never fails, reading in pieces reads
// the same, and writing what was read (whole or in pieces) then reading it
// again gives it back; a limit of the longest line is refused only below it.
#include "document/FileForm.h"
#include "tests/support/DocumentSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = sigilo::support::ParseDocument(file);
    if (lines.empty() || sigilo::CountLines(file) != sigilo::support::LineCount(lines))
        std::abort();
    if (sigilo::support::ParseDocument(sigilo::support::SerializeDocument(lines)) != lines)
        std::abort();

    const std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 17;
    std::size_t taken = 0;
    sigilo::StreamDocumentReader reader(
        [&](char* to, std::size_t room) {
            const std::size_t n = std::min({room, chunk, size - taken});
            std::memcpy(to, file.data() + taken, n);
            taken += n;
            return n;
        },
        chunk);
    std::vector<std::string> streamed;
    std::string line;
    while (reader.Next(line))
        streamed.push_back(line);
    if (streamed != lines)
        std::abort();

    sigilo::LineCounter counter;
    for (std::size_t at = 0; at < size; at += chunk)
        counter.Add(file.substr(at, chunk));
    if (counter.Count() != sigilo::support::LineCount(lines))
        std::abort();

    std::string written;
    sigilo::StreamDocumentWriter writer([&](std::string_view piece) { written.append(piece); }, chunk);
    for (const auto& l : lines)
        writer.AddLine(l);
    writer.Flush();
    if (written != sigilo::support::SerializeDocument(lines))
        std::abort();

    std::size_t longest = 0;
    for (const auto& l : lines)
        longest = std::max(longest, l.size());
    const auto countsWithin = [&](std::size_t limit) {
        sigilo::LineCounter limited(limit);
        try {
            for (std::size_t at = 0; at < size; at += chunk)
                limited.Add(file.substr(at, chunk));
            return true;
        } catch (const sigilo::LineTooLong&) {
            return false;
        }
    };
    if (!countsWithin(longest) || (longest > 0 && countsWithin(longest - 1)))
        std::abort();
    return 0;
}
