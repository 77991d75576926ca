/*
 * Makes a new X25519 identity and writes its identity-file text, or that text sealed with a
 * passphrase, to standard output or a new key file, then prints its recipient. It also lists the
 * recipients of the identities read from a file. Both run inside Reported, which turns a thrown
 * failure into a message under the name given and an exit status.
 */
#include "cli/Keygen.h"

#include "cli/Descriptor.h"
#include "cli/KeyFile.h"
#include "cli/Keys.h"
#include "cli/Output.h"
#include "cli/Report.h"
#include "protect/Age.h"
#include "protect/AgeKeys.h"

#include <string>

namespace sigilo::cli {

int RunKeygen(const Options& o, CliStreams s)
{
    const std::string name = o.output == "-" ? std::string(kStdoutName) : o.output;
    return Reported(s.err, name, [&] {
        // The terminal refusal comes before any key is made or passphrase asked, so a run that
        // could not show its output fails before prompting.
        if (o.protectKey)
            RefuseBinaryToTerminal(o.output, s.out, o.armor);
        const protect::X25519Identity identity = protect::X25519Identity::Generate();
        const protect::SecureBytes text = protect::IdentityFileText(identity);
        std::string sealed; // the text protected, when asked
        if (o.protectKey) {
            // -1 excludes no input file; confirm set makes a terminal ask twice.
            const protect::SecureBytes passphrase = KeyPassphrase(o, s, -1, true);
            sealed = protect::ProtectBytes(text.View(), passphrase.View(), o.armor, o.workFactor);
        }
        const std::string_view bytes = o.protectKey ? std::string_view(sealed) : text.View();
        if (o.output == "-")
            WriteAll(s.out, bytes, name);
        else
            WriteNewKeyFile(o.output, bytes);
        // Printed only once the key has been written, and on standard error, so standard output
        // carries the key alone.
        Print(s.err, "Destinatario: " + identity.Recipient().Text() + "\n");
    });
}

int RunRecipient(const Options& o, CliStreams s)
{
    return Reported(s.err, o.input, [&] {
        std::string lines;
        for (const auto& id : IdentitiesOf({o.input}, o, s, -1))
            lines += id.Recipient().Text() + "\n";
        WriteAll(s.out, lines, std::string(kStdoutName));
    });
}

} // namespace sigilo::cli
