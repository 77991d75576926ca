#include "cli/Protect.h"

#include "cli/PasswordInput.h"
#include "cli/PosixFile.h"
#include "cli/StreamStore.h"
#include "document/Failure.h"
#include "protect/Age.h"

#include <functional>
#include <string>

namespace sigilo::cli {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

protect::SecureBytes Passphrase(const Options& o, const Input& input, CliStreams s, bool confirm)
{
    const SecretSource source = OpenSecretSource(o.passwordFile, s.in, input.Get(), "la frase de paso");
    return ReadPassphrase(source.fd, source.name, s.err, confirm);
}

// A protected document's failure: one line naming the file, and its status.
int Report(const protect::AgeError& e, const std::string& file, CliStreams s)
{
    Print(s.err, "sigilo-cli: " + file + ": " + std::string(protect::ProblemText(e.Which())) + "\n");
    switch (e.Which()) {
    case protect::Problem::WrongPassphrase: return kExitWrongPassphrase;
    case protect::Problem::Damaged: return kExitDamaged;
    default: return 1;
    }
}

// Runs job; a failure becomes one line and the exit status.
int Guarded(const std::string& path, CliStreams s, const std::function<void()>& job)
{
    try {
        job();
        return 0;
    } catch (const protect::AgeError& e) {
        // What is wrong is the protected document, the input.
        return Report(e, path == "-" ? std::string(kStdinName) : path, s);
    } catch (...) {
        Print(s.err, "sigilo-cli: " + CurrentFailureMessage() + "\n");
        return 1;
    }
}

} // namespace

int RunProtect(const Options& o, CliStreams s)
{
    return Guarded(o.input, s, [&] {
        Input input(o.input, s.in);
        const protect::SecureBytes passphrase = Passphrase(o, input, s, true);
        Output output(o.output, s.out);
        protect::Writer writer(
            passphrase.View(), [&output](std::string_view bytes) { output.Write(bytes); }, o.armor, o.workFactor);
        protect::SecureBytes piece(kPiece); // plaintext, wiped when done
        auto* to = reinterpret_cast<char*>(piece.Data());
        while (const std::size_t got = ReadSome(input.Get(), to, piece.Size(), input.Name()))
            writer.Write(std::string_view(to, got));
        writer.Finish();
        output.Commit();
    });
}

int RunUnprotect(const Options& o, CliStreams s)
{
    return Guarded(o.input, s, [&] {
        Input input(o.input, s.in);
        const protect::SecureBytes passphrase = Passphrase(o, input, s, false);
        const int fd = input.Get();
        const std::string& name = input.Name();
        protect::Reader reader([fd, &name](char* to, std::size_t n) { return ReadSome(fd, to, n, name); },
                               passphrase.View());
        Output output(o.output, s.out);
        protect::SecureBytes piece(kPiece); // plaintext, wiped when done
        auto* to = reinterpret_cast<char*>(piece.Data());
        while (const std::size_t got = reader.Read(to, piece.Size()))
            output.Write(std::string_view(to, got));
        output.Commit();
    });
}

} // namespace sigilo::cli
