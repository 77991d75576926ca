/*
 * Turns failures into messages on a descriptor and into exit statuses. Reported runs a job and
 * maps what it throws to a status: age errors by their Problem, anything else to kExitFailed. Say
 * prefixes "sigilo-cli: ", escapes control bytes through Escaped and writes through Print, which
 * swallows write failures.
 */
#include "cli/Report.h"

#include "cli/Descriptor.h"
#include "document/Failure.h"
#include "protect/Age.h"

namespace sigilo::cli {
namespace {

int StatusOf(protect::Problem problem)
{
    switch (problem) {
    case protect::Problem::WrongPassphrase: return kExitWrongPassphrase;
    case protect::Problem::Damaged: return kExitDamaged;
    case protect::Problem::NoMatch: return kExitNoMatch;
    // Every other Problem, PassphraseMissing among them, is a plain failure.
    default: return kExitFailed;
    }
}

// Two hex digits for a byte shown as an escape.
void AppendEscape(std::string& to, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789abcdef";
    to += "\\x";
    // High nibble first, then low: byte 0x1b becomes "\x1b".
    to += kHex[byte >> 4];
    to += kHex[byte & 0xf];
}

} // namespace

std::string Escaped(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // C1 controls are two bytes in UTF-8, 0xC2 then 0x80 to 0x9F; both bytes are escaped (C2
        // 9B becomes \xc2\x9b), while other multibyte UTF-8 passes through unchanged.
        const bool c1 = byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9f; // U+0080 to U+009F in UTF-8
        if (c1) {
            AppendEscape(shown, byte);
            AppendEscape(shown, static_cast<unsigned char>(text[++i]));
        } else if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\r') {
            shown += "\\r";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            AppendEscape(shown, byte);
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

void Print(int fd, std::string_view text)
{
    try {
        // The name only labels a Failure that is swallowed here anyway.
        WriteAll(fd, text, "stderr");
    } catch (const Failure&) {
        // Nowhere left to report to.
    }
}

void Say(int fd, std::string_view line)
{
    std::string text = "sigilo-cli: ";
    text += Escaped(line);
    text += '\n';
    Print(fd, text);
}

int Reported(int errFd, const std::string& protectedName, const std::function<void()>& job)
{
    try {
        job();
        return kExitDone;
    } catch (const KeyFileAgeError& e) {
        Say(errFd, e.File() + ": " + e.what());
        return StatusOf(e.Which());
    } catch (const protect::AgeError& e) {
        Say(errFd, protectedName + ": " + e.what()); // with the kinds of key it is for, if Sigilo reads none
        return StatusOf(e.Which());
    } catch (...) {
        Say(errFd, CurrentFailureMessage());
        return kExitFailed;
    }
}

int ReportUsage(int errFd, std::string_view reason, std::string_view usageLine)
{
    Say(errFd, reason);
    // The usage line is written as given: no prefix, no escaping, and no newline added.
    Print(errFd, usageLine);
    return kExitUsage;
}

} // namespace sigilo::cli
