// Any bytes as a document file: reading never fails, reading in pieces reads
// the same, and writing what was read then reading it again gives it back.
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
    return 0;
}
