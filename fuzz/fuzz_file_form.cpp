// Any bytes as a document file: reading never fails, reading in pieces reads
// the same, and writing what was read (whole or in pieces) then reading it
// again gives it back; a limit of the longest line is refused only below it.
// As UTF-8: refused exactly where the checker finds a fault, whatever the
// pieces, and otherwise every line comes back from the editor's characters,
// and a streamed run gives what the window's does.
#include "document/FileForm.h"
#include "document/TextCodec.h"
#include "document/Utf8.h"
#include "document/Utf8Run.h"
#include "tests/support/DocumentSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

void CheckUtf8(std::string_view file, std::size_t chunk)
{
    const std::size_t fault = sigilo::utf8::FirstFault(file);
    const bool high = std::any_of(file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (sigilo::utf8::LooksLikeUtf8(file) != (fault == std::string_view::npos && high))
        std::abort();
    sigilo::utf8::Checker check;
    for (std::size_t at = 0; at < file.size(); at += chunk)
        check.Add(file.substr(at, chunk));
    check.Finish();
    try {
        check.ThrowFault();
        if (fault != std::string_view::npos)
            std::abort();
    } catch (const sigilo::utf8::NotUtf8& e) {
        if (e.Where().byte != fault + 1 || e.Byte() != static_cast<unsigned char>(file[fault]))
            std::abort();
    } catch (const sigilo::utf8::UnheldCharacter& e) {
        if (e.Where().byte != fault + 1)
            std::abort();
    }
    if (fault != std::string_view::npos) {
        try {
            (void)sigilo::ReadShape(file, sigilo::Encoding::Utf8);
            std::abort();
        } catch (const sigilo::Failure&) {
        }
        return;
    }

    const auto opened = sigilo::support::OpenText(file, sigilo::Encoding::Utf8);
    if (sigilo::support::OpenText(sigilo::support::SaveText(opened), sigilo::Encoding::Utf8).lines != opened.lines)
        std::abort();
    sigilo::DocumentReader reader(sigilo::TextBytes(file, opened.shape));
    std::string line;
    std::size_t index = 0;
    std::optional<std::string> windowFault; // the window's first refusal
    while (reader.Next(line)) {
        std::u16string shown(sigilo::codec::Utf8LineLength(line), u'\0');
        sigilo::codec::DecodeUtf8Into(line, shown.data());
        if (sigilo::codec::EncodeUtf8Line(shown) != line)
            std::abort();
        // The window's and sigilo-cli's ways into the cipher agree.
        std::string fromChars;
        std::optional<std::string> a;
        std::optional<std::string> b;
        try {
            fromChars = sigilo::codec::CipherBytes(shown, index);
        } catch (const sigilo::codec::NotInCp1252& e) {
            a = e.Cause();
        }
        try {
            sigilo::codec::Utf8ToCipherBytes(line, index, {}); // line now the cipher's bytes
        } catch (const sigilo::codec::NotInCp1252& e) {
            b = e.Cause();
        }
        if (a != b || (!a && fromChars != line))
            std::abort();
        if (!a) {
            std::string back;
            sigilo::codec::CipherBytesToUtf8(line, back);
            if (shown != sigilo::support::DecodeLine(line) ||
                back != *sigilo::codec::EncodeUtf8Line(shown))
                std::abort();
        } else if (!windowFault) {
            windowFault = a;
        }
        ++index;
    }

    // A streamed run gives what the window's run and save give.
    std::string window;
    try {
        window = sigilo::support::RunOverText(sigilo::RunKind::Encrypt, sigilo::LineCipher(), file,
                                              sigilo::Encoding::Utf8);
    } catch (const sigilo::codec::NotInCp1252& e) {
        if (e.Cause() != windowFault)
            std::abort();
    }
    sigilo::Utf8RunLines lines("");
    std::size_t taken = 0;
    sigilo::StreamDocumentReader streamed(
        [&](char* to, std::size_t room) {
            const std::size_t n = std::min({room, chunk, file.size() - taken});
            std::memcpy(to, file.data() + taken, n);
            taken += n;
            lines.Read(std::string_view(to, n));
            return n;
        },
        chunk);
    std::string written;
    sigilo::StreamDocumentWriter writer([&](std::string_view piece) { written.append(piece); }, chunk);
    const sigilo::LineCipher cipher;
    try {
        for (std::size_t i = 0; streamed.Next(line); ++i) {
            lines.ToCipher(line, i);
            cipher.EncryptInPlace(line, i);
            lines.FromCipher(line, i, writer);
        }
        writer.Flush();
        if (windowFault || written != window)
            std::abort();
    } catch (const sigilo::codec::NotInCp1252& e) {
        if (e.Cause() != windowFault)
            std::abort();
    }
}

} // namespace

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
    CheckUtf8(file, chunk);
    return 0;
}
