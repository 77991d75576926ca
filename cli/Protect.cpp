#include "cli/Protect.h"

#include "cli/Input.h"
#include "cli/Keys.h"
#include "cli/Output.h"
#include "cli/OutputRun.h"
#include "cli/PasswordInput.h"
#include "document/Failure.h"
#include "protect/Age.h"

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sigilo::cli {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

// A document of the other kind: what opens it.
constexpr std::string_view kForPassphrase =
    "está protegido con una frase de paso, no para claves: se abre con --password-file o --password-stdin";
constexpr std::string_view kForKeys =
    "está protegido para claves, no con una frase de paso: se abre con -i ARCHIVO-DE-CLAVES";

protect::SecureBytes Passphrase(const Options& o, const Input& input, CliStreams s, bool confirm)
{
    const SecretSource source = OpenSecretSource(o.passwordFile, s.in, input.Get(), "la frase de paso", s.err);
    return ReadPassphrase(source.fd, source.name, s.err, confirm);
}

// What a protected document's failure names: the protected file, the input.
std::string ProtectedName(const Options& o) { return o.input == "-" ? std::string(kStdinName) : o.input; }

void CopyOut(protect::Reader& reader, Output& output, protect::SecureBytes& piece)
{
    auto* to = reinterpret_cast<char*>(piece.Data());
    while (const std::size_t got = reader.Read(to, piece.Size()))
        output.Write(std::string_view(to, got));
}

} // namespace

int RunProtect(const Options& o, CliStreams s)
{
    return ReportedWithOutput(s.err, ProtectedName(o), [&](std::unique_ptr<Output>& output) {
        RefuseBinaryToTerminal(o.output, s.out, o.armor);
        Input input(o.input, s.in);
        output = OpenOutput(o.output, s.out,
                            {.inputFd = input.Get(), .inputPath = o.input, .reads = ReadsOf(o, s.in), .noticeFd = s.err});
        const bool forKeys = !o.recipients.empty() || !o.recipientFiles.empty();
        const auto recipients = forKeys ? RecipientsOf(o, s, input.Get()) : std::vector<protect::X25519Recipient>();
        const protect::SecureBytes passphrase = forKeys ? protect::SecureBytes() : Passphrase(o, input, s, true);
        const protect::Sink sink = [&output](std::string_view bytes) { output->Write(bytes); };
        std::optional<protect::Writer> writer;
        if (forKeys)
            writer.emplace(recipients, sink, o.armor);
        else
            writer.emplace(passphrase.View(), sink, o.armor, o.workFactor);
        // Read once, never spooled: the plaintext goes nowhere but the writer.
        protect::SecureBytes piece(kPiece); // wiped when done
        auto* to = reinterpret_cast<char*>(piece.Data());
        std::uint64_t read = 0;
        while (const std::size_t got = ReadSome(input.Get(), to, piece.Size(), input.Name())) {
            writer->Write(std::string_view(to, got));
            read += got;
        }
        input.CheckUnchanged(read);
        writer->Finish();
        output->Commit();
    });
}

int RunUnprotect(const Options& o, CliStreams s)
{
    return ReportedWithOutput(s.err, ProtectedName(o), [&](std::unique_ptr<Output>& output) {
        Input input(o.input, s.in);
        output = OpenOutput(o.output, s.out,
                            {.inputFd = input.Get(),
                             .inputPath = o.input,
                             .reads = ReadsOf(o, s.in),
                             .spoolStreams = false,
                             .noticeFd = s.err});
        const bool withKeys = !o.identityFiles.empty();
        const std::string& name = input.Name();
        // What is typed on a terminal as INPUT is read first (up to the
        // armor's END line): a passphrase asked there comes after it.
        if (::isatty(input.Get()) != 0)
            input.SpoolWhole();
        // A document for a passphrase is said to be one before a key's
        // passphrase is asked.
        const auto beforeAsking = [&] {
            input.SpoolWhole();
            if (protect::ProtectionOf(input.Start(protect::kProtectionHeadBytes)) == protect::Protection::Passphrase)
                throw Failure(name, std::string(kForPassphrase));
        };
        const auto identities = withKeys ? IdentitiesOf(o.identityFiles, o, s, input.Get(), beforeAsking)
                                         : std::vector<protect::X25519Identity>();
        const protect::SecureBytes passphrase = withKeys ? protect::SecureBytes() : Passphrase(o, input, s, false);
        const auto open = [&](protect::Source source) {
            try {
                return withKeys ? protect::Reader(std::move(source), identities)
                                : protect::Reader(std::move(source), passphrase.View());
            } catch (const protect::AgeError& e) {
                if (e.Which() != protect::Problem::PassphraseMissing)
                    throw;
                // A document of the other kind: what opens it.
                throw Failure(name, std::string(withKeys ? kForPassphrase : kForKeys));
            }
        };
        protect::SecureBytes piece(kPiece); // plaintext, wiped when done
        if (output->UnnamedUntilCommit()) {
            protect::Reader reader = open(input.Source());
            CopyOut(reader, *output, piece);
        } else {
            // Nothing reaches a stream or a named file before every chunk
            // has opened: a first pass only checks (a stream's ciphertext is
            // spooled for the second), the second writes.
            protect::Reader check = open(input.FirstPass());
            check.CheckToEnd();
            input.Rewind();
            protect::Reader reader = check.Again(input.Source());
            CopyOut(reader, *output, piece);
        }
        output->Commit();
    });
}

} // namespace sigilo::cli
