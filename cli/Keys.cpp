/*
 * Reads key files whole into guarded memory, capped at 1 MiB, and turns the command line's keys
 * into recipients and identities. Recipients come from -r strings and -R files, in order;
 * identities come from the files given, with one passphrase taken for every protected file among
 * them. A KeyError is rethrown as a Failure that names where the key was given, never the key
 * itself.
 */
#include "cli/Keys.h"

#include "cli/Descriptor.h"
#include "cli/PasswordInput.h"
#include "cli/Report.h"
#include "document/Failure.h"
#include "protect/AgeError.h"
#include "protect/AgeKeys.h"
#include "protect/LockedMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace sigilo::cli {
namespace {

// No key file is this large; anything that is, is something else.
constexpr std::size_t kKeyFileMost = std::size_t{1} << 20;

std::string NameOf(const std::string& path) { return path == "-" ? std::string(kStdinName) : path; }

// A key file's bytes, whole, in guarded memory ("-" is standard input). The
// buffer starts at a secret's size, so that an ordinary file stays locked.
protect::SecureBytes ReadKeyFile(const std::string& path, CliStreams s, int inputFd)
{
    const SecretSource source =
        OpenSecretSource(path == "-" ? std::nullopt : std::optional(path), s.in, inputFd, "una clave", s.err);
    // The buffer doubles when full, so an n-byte file needs only a few reallocations, and each one
    // is a fresh SecureBytes so the key never leaves guarded memory.
    protect::SecureBytes bytes(protect::kSecretBytes);
    std::size_t size = 0;
    while (true) {
        // Checked before each read: a file is refused once more than 1 MiB of it has been read,
        // however long it is.
        if (size > kKeyFileMost)
            throw Failure(source.name, "pasa de 1 MiB: no es un archivo de claves");
        if (size == bytes.Size()) {
            protect::SecureBytes larger(size * 2);
            std::memcpy(larger.Data(), bytes.Data(), size);
            bytes = std::move(larger);
        }
        // ReadSome returns 0 only at the end of the data, which ends the loop.
        const std::size_t got =
            ReadSome(source.fd, reinterpret_cast<char*>(bytes.Data()) + size, bytes.Size() - size, source.name);
        if (got == 0)
            break;
        size += got;
    }
    // Cut to the bytes actually read, so View shows no unused capacity.
    bytes.Truncate(size);
    return bytes;
}

} // namespace

std::vector<protect::X25519Recipient> RecipientsOf(const Options& o, CliStreams s, int inputFd)
{
    std::vector<protect::X25519Recipient> recipients;
    // The index is kept for the message: a single key is named "-r", the second of several "-r n.º
    // 2".
    for (std::size_t i = 0; i < o.recipients.size(); ++i) {
        try {
            recipients.push_back(protect::ParseRecipient(o.recipients[i]));
        } catch (const protect::KeyError& e) {
            // Named by its place: what was given may be a private key.
            throw KeyRefused(o.recipients.size() == 1 ? "-r" : "-r n.º " + std::to_string(i + 1), e);
        }
    }
    for (const auto& path : o.recipientFiles) {
        // Each -R file is read whole before parsing; a parse error names the file, or standard
        // input for "-".
        const protect::SecureBytes text = ReadKeyFile(path, s, inputFd);
        try {
            for (auto& r : protect::ParseRecipientsFile(text.View()))
                recipients.push_back(std::move(r));
        } catch (const protect::KeyError& e) {
            throw KeyRefused(NameOf(path), e);
        }
    }
    return recipients;
}

Failure KeyRefused(const std::string& where, const protect::KeyError& e) { return Failure(where, e.what()); }

protect::SecureBytes KeyPassphrase(const Options& o, CliStreams s, int inputFd, bool confirm, const std::string& keyFile)
{
    // A password file or standard input, when given, is used before any terminal is tried.
    if (o.passwordFile || o.passwordStdin) {
        const SecretSource source = OpenSecretSource(o.passwordFile, s.in, inputFd, "la frase de paso", s.err);
        return ReadPassphrase(source.fd, source.name, s.err, confirm);
    }
    // /dev/tty is opened directly so the prompt works with standard input and output redirected;
    // O_NOCTTY keeps it from becoming the controlling terminal.
    const Fd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (tty.Get() < 0)
        throw Failure("", "no hay un terminal en el que pedir la frase de paso; dela con --password-file o "
                                  "--password-stdin");
    const std::string prompt = keyFile.empty() ? std::string("Frase de paso: ")
                                               : "Frase de paso de la clave «" + Escaped(keyFile) + "»: ";
    // The same terminal descriptor is read from and prompted on.
    return ReadPassphrase(tty.Get(), "terminal", tty.Get(), confirm, prompt);
}

std::vector<protect::X25519Identity> IdentitiesOf(const std::vector<std::string>& files, const Options& o, CliStreams s,
                                                  int inputFd, const std::function<void()>& beforeAsking)
{
    std::vector<protect::X25519Identity> identities;
    // Stays empty while only plain files are read, so those never cause a prompt.
    std::optional<protect::SecureBytes> passphrase; // asked at the first protected file
    for (const auto& path : files) {
        const protect::SecureBytes file = ReadKeyFile(path, s, inputFd);
        const bool isProtected = protect::IdentityFileIsProtected(file.View());
        // Only the first protected file asks; every later protected file is opened with that same
        // passphrase, and its prompt names only the first file.
        if (isProtected && !passphrase) {
            if (beforeAsking)
                beforeAsking();
            passphrase = KeyPassphrase(o, s, inputFd, false, NameOf(path));
        }
        try {
            // A plain file is read with an empty passphrase.
            for (auto& id : protect::ReadIdentityFile(file.View(), isProtected ? passphrase->View() : ""))
                identities.push_back(std::move(id));
        } catch (const protect::KeyError& e) {
            throw KeyRefused(NameOf(path), e);
        } catch (const protect::AgeError& e) {
            throw KeyFileAgeError(NameOf(path), e);
        }
    }
    return identities;
}

} // namespace sigilo::cli
