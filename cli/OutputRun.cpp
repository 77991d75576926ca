/*
 * Runs a job that opens its own output and takes that output back after a failure. It also lists
 * the files a run reads besides INPUT, each with the words used when OUTPUT is refused for being
 * one of them.
 */
#include "cli/OutputRun.h"

#include "cli/Report.h"

namespace sigilo::cli {

int ReportedWithOutput(int errFd, const std::string& protectedName,
                       const std::function<void(std::unique_ptr<Output>&)>& job)
{
    std::unique_ptr<Output> output;
    // The job fills output when it opens it; a failure before that leaves it null.
    const int status = Reported(errFd, protectedName, [&] { job(output); });
    // Abandon runs only after Reported has already said the failure, and only if an output was
    // opened.
    if (status != kExitDone && output)
        output->Abandon(errFd);
    return status;
}

std::vector<ReadFile> ReadsOf(const Options& o, int stdinFd)
{
    std::vector<ReadFile> reads;
    // A "-" entry carries stdinFd so it is compared by descriptor; a named entry is compared by
    // path.
    const auto add = [&](const std::string& path, const std::string& kind, const std::string& read) {
        if (path == "-")
            reads.push_back({path, stdinFd, "la entrada estándar, de la que se lee " + read});
        else
            reads.push_back({path, -1, kind + " «" + path + "»"});
    };
    for (const auto& path : o.identityFiles)
        add(path, "el archivo de claves", "una clave");
    for (const auto& path : o.recipientFiles)
        add(path, "la lista de destinatarios", "una lista de destinatarios");
    // Only the wording differs: protect and unprotect read a passphrase, other commands a
    // password.
    const bool passphrase = o.command == Command::Protect || o.command == Command::Unprotect;
    const std::string secret = passphrase ? "la frase de paso" : "la contraseña";
    if (o.passwordFile)
        add(*o.passwordFile, "el archivo de " + secret, secret);
    if (o.passwordStdin)
        add("-", "", secret);
    return reads;
}

} // namespace sigilo::cli
