/*
 * Parses the command line, then prints help or the version, hands protect, unprotect, keygen and
 * recipient to their own runners, or does the plain encrypt or decrypt run itself. That run opens
 * the input, then the output, then builds the cipher, streams every line through a StreamLineStore
 * and commits the output only at the end. Anything thrown inside the run's lambda is turned by
 * ReportedWithOutput into one line on standard error and an exit status. A protected document is
 * refused before any line is ciphered.
 */
#include "cli/SigiloCli.h"

#include "SigiloBuild.h"
#include "cipher/LineCipher.h"
#include "cli/Args.h"
#include "cli/Input.h"
#include "cli/Keygen.h"
#include "cli/Output.h"
#include "cli/OutputRun.h"
#include "cli/PasswordInput.h"
#include "cli/Protect.h"
#include "cli/Report.h"
#include "cli/StreamStore.h"
#include "document/CipherRun.h"
#include "document/Failure.h"
#include "document/Password.h"
#include "protect/Age.h"
#include "protect/LockedMemory.h"

#include <unistd.h>

#include <memory>
#include <optional>

namespace sigilo::cli {
namespace {

// Inputs at least this large get a progress bar on a terminal.
constexpr std::uint64_t kProgressThreshold = 8u << 20;

// The cipher as the options set it: the default set, or one from the password.
LineCipher CipherFor(const cli::Options& o, const cli::Input& input, CliStreams s)
{
    LineCipher cipher;
    // With neither password option, the default cipher goes back as constructed and no password is
    // read.
    if (!o.passwordFile && !o.passwordStdin)
        return cipher;
    PasswordKey key;
    const cli::SecretSource source = cli::OpenSecretSource(o.passwordFile, s.in, input.Get(), "la contraseña", s.err);
    cli::ReadPassword(source.fd, source.name, s.err, key);
    // A blank password is only warned about; the run goes on with it.
    if (key.Blank())
        cli::Say(s.err, text::kBlankPassword);
    key.ApplyTo(cipher);
    return cipher;
}

int Run(const cli::Options& o, CliStreams s)
{
    return cli::ReportedWithOutput(s.err, o.input, [&](std::unique_ptr<cli::Output>& output) {
        cli::Input input(o.input, s.in);
        output = cli::OpenOutput(o.output, s.out,
                                 {.inputFd = input.Get(), .inputPath = o.input, .reads = cli::ReadsOf(o, s.in), .noticeFd = s.err});
        const LineCipher cipher = CipherFor(o, input, s);
        // Only a bar needs the lines counted before the run.
        const bool counted = ::isatty(s.err) != 0;
        if (counted)
            input.Prepare();
        cli::StreamLineStore store(input, counted, kMaxDocumentBytes,
                                   o.utf8 ? Encoding::Utf8 : Encoding::Windows1252);
        // Head returns the first bytes the reader has already taken, so this check reads nothing
        // twice.
        if (protect::LooksProtected(store.Head()))
            throw Failure(input.Name(), "es un documento protegido: se abre con «sigilo-cli unprotect»");
        std::optional<cli::TerminalProgress> bar;
        NoProgress none;
        // A bar only when standard error is a terminal and the input holds at least 8 MiB (8u <<
        // 20 = 8,388,608 bytes); otherwise the run's calls go to none, which shows nothing.
        if (counted && input.Size() >= kProgressThreshold)
            bar.emplace(s.err);
        store.Run(o.kind, cipher, *output, bar ? static_cast<ProgressView&>(*bar) : none);
    });
}

} // namespace

int CliMain(const std::vector<std::string>& args, CliStreams streams)
{
    // The report callback keeps only the error descriptor, so it stays usable for the rest of the
    // process.
    protect::SetUnlockedReport([err = streams.err] { cli::Say(err, protect::kUnlockedText); });
    cli::Options options;
    try {
        options = cli::ParseArgs(args);
    } catch (const cli::UsageError& e) {
        return cli::ReportUsage(streams.err, e.what(), e.UsageLine());
    }
    switch (options.command) {
    case cli::Command::Help: cli::Print(streams.out, cli::kUsage); return cli::kExitDone;
    case cli::Command::Version: cli::Print(streams.out, "sigilo-cli " SIGILO_VERSION "\n"); return cli::kExitDone;
    case cli::Command::Protect: return cli::RunProtect(options, streams);
    case cli::Command::Unprotect: return cli::RunUnprotect(options, streams);
    case cli::Command::Keygen: return cli::RunKeygen(options, streams);
    case cli::Command::Recipient: return cli::RunRecipient(options, streams);
    case cli::Command::Run: break;
    }
    // Only Command::Run leaves the switch, so reaching this line means the plain run.
    return Run(options, streams);
}

} // namespace sigilo::cli
