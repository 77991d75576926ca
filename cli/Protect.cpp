#include "cli/Protect.h"

#include "cli/Input.h"
#include "cli/Keys.h"
#include "cli/Output.h"
#include "cli/PasswordInput.h"
#include "cli/Report.h"
#include "document/Failure.h"
#include "protect/Age.h"

#include <optional>
#include <string>
#include <vector>

namespace sigilo::cli {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

protect::SecureBytes Passphrase(const Options& o, const Input& input, CliStreams s, bool confirm)
{
    const SecretSource source = OpenSecretSource(o.passwordFile, s.in, input.Get(), "la frase de paso", s.err);
    return ReadPassphrase(source.fd, source.name, s.err, confirm);
}

// What a protected document's failure names: the protected file, the input.
std::string ProtectedName(const Options& o) { return o.input == "-" ? std::string(kStdinName) : o.input; }

} // namespace

int RunProtect(const Options& o, CliStreams s)
{
    return Reported(s.err, ProtectedName(o), [&] {
        Input input(o.input, s.in);
        const bool forKeys = !o.recipients.empty() || !o.recipientFiles.empty();
        const auto recipients = forKeys ? RecipientsOf(o, s, input.Get()) : std::vector<protect::X25519Recipient>();
        const protect::SecureBytes passphrase = forKeys ? protect::SecureBytes() : Passphrase(o, input, s, true);
        const auto output = OpenOutput(o.output, s.out, true, s.err);
        const protect::Sink sink = [&output](std::string_view bytes) { output->Write(bytes); };
        std::optional<protect::Writer> writer;
        if (forKeys)
            writer.emplace(recipients, sink, o.armor);
        else
            writer.emplace(passphrase.View(), sink, o.armor, o.workFactor);
        protect::SecureBytes piece(kPiece); // plaintext, wiped when done
        auto* to = reinterpret_cast<char*>(piece.Data());
        while (const std::size_t got = ReadSome(input.Get(), to, piece.Size(), input.Name()))
            writer->Write(std::string_view(to, got));
        writer->Finish();
        output->Commit();
    });
}

int RunUnprotect(const Options& o, CliStreams s)
{
    return Reported(s.err, ProtectedName(o), [&] {
        Input input(o.input, s.in);
        const bool withKeys = !o.identityFiles.empty();
        const auto identities =
            withKeys ? IdentitiesOf(o.identityFiles, o, s, input.Get()) : std::vector<protect::X25519Identity>();
        const protect::SecureBytes passphrase = withKeys ? protect::SecureBytes() : Passphrase(o, input, s, false);
        const int fd = input.Get();
        const std::string& name = input.Name();
        const protect::Source source = [fd, &name](char* to, std::size_t n) { return ReadSome(fd, to, n, name); };
        protect::Reader reader = [&] {
            try {
                return withKeys ? protect::Reader(source, identities) : protect::Reader(source, passphrase.View());
            } catch (const protect::AgeError& e) {
                if (e.Which() != protect::Problem::PassphraseMissing)
                    throw;
                // A document of the other kind: what opens it.
                throw Failure(name, withKeys ? "está protegido con una frase de paso, no para claves: se abre con "
                                               "--password-file o --password-stdin"
                                             : "está protegido para claves, no con una frase de paso: se abre con -i "
                                               "ARCHIVO-DE-CLAVES");
            }
        }();
        const auto output = OpenOutput(o.output, s.out, true, s.err);
        protect::SecureBytes piece(kPiece); // plaintext, wiped when done
        auto* to = reinterpret_cast<char*>(piece.Data());
        while (const std::size_t got = reader.Read(to, piece.Size()))
            output->Write(std::string_view(to, got));
        output->Commit();
    });
}

} // namespace sigilo::cli
