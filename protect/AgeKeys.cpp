#include "protect/AgeKeys.h"

#include "protect/Age.h"
#include "protect/AgeError.h"
#include "protect/Bech32.h"

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace sigilo::protect {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Space or tabs around a key are refused, as age refuses them: a key file
// that works here works there too.
void RefuseBlanks(std::string_view line)
{
    if (!line.empty() && (IsBlank(line.front()) || IsBlank(line.back())))
        throw KeyError(KeyProblem::Blank);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (Lower(text[i]) != Lower(start[i]))
            return false;
    return true;
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The part of a Bech32 text before its separator (the last 1), as written.
std::string_view Bech32Prefix(std::string_view text)
{
    const auto separator = text.rfind('1');
    return separator == std::string_view::npos ? std::string_view() : text.substr(0, separator);
}

bool IsSshKey(std::string_view line)
{
    return StartsWith(line, "ssh-") || StartsWith(line, "sk-ssh-") || StartsWith(line, "ecdsa-sha2-") ||
           StartsWith(line, "sk-ecdsa-sha2-");
}

// An SSH key's type, when it is one of the known ones; nothing else of the
// line is ever named, since it may be key data behind a wrong start.
std::string SshKind(std::string_view line)
{
    static constexpr std::string_view kKnown[] = {
        "ssh-ed25519",         "ssh-rsa",
        "ssh-dss",             "ecdsa-sha2-nistp256",
        "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521",
        "sk-ssh-ed25519@openssh.com", "sk-ecdsa-sha2-nistp256@openssh.com",
    };
    const std::string_view type = line.substr(0, line.find(' '));
    for (const std::string_view known : kKnown)
        if (type == known)
            return std::string(known);
    return {};
}

// Each kind of line, where one is told from another.
X25519Recipient RecipientOfLine(std::string_view line)
{
    RefuseBlanks(line);
    if (IsSshKey(line))
        throw KeyError(KeyProblem::SshKey, SshKind(line));
    if (StartsWithNoCase(line, "AGE-SECRET-KEY-") || StartsWithNoCase(line, "AGE-PLUGIN-"))
        throw KeyError(KeyProblem::PrivateKey);
    const std::string_view prefix = Bech32Prefix(line);
    if (prefix.size() > 4 && StartsWith(prefix, "age1")) {
        // Another kind's key, if it is whole: a changed character is said as such.
        (void)Bech32Decode(line, prefix, line.size());
        if (prefix == "age1pq")
            throw KeyError(KeyProblem::PostQuantum, "age1pq");
        throw KeyError(KeyProblem::Plugin);
    }
    return X25519Recipient::FromText(line);
}

X25519Identity IdentityOfLine(std::string_view line)
{
    RefuseBlanks(line);
    if (StartsWith(line, "-----BEGIN ") && line.find("PRIVATE KEY-----") != std::string_view::npos)
        throw KeyError(KeyProblem::SshKey);
    if (StartsWith(line, "AGE-SECRET-KEY-PQ-"))
        throw KeyError(KeyProblem::PostQuantum, "AGE-SECRET-KEY-PQ");
    if (StartsWith(line, "AGE-PLUGIN-"))
        throw KeyError(KeyProblem::Plugin);
    if (StartsWithNoCase(line, "age1") || IsSshKey(line))
        throw KeyError(KeyProblem::PublicKey);
    return X25519Identity::FromText(line);
}

// Every line that holds a key, with its number; a failure gets the number.
// Lines end at LF, one CR before it taken away; a line that is empty or
// starts with '#' holds none.
template <typename Key>
std::vector<Key> KeysOfFile(std::string_view text, const std::function<Key(std::string_view)>& parse)
{
    std::vector<Key> keys;
    std::size_t number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++number;
        if (line.empty() || line.front() == '#')
            continue;
        try {
            keys.push_back(parse(line));
        } catch (const KeyError& e) {
            throw KeyError(e.Which(), e.Kind(), number);
        }
    }
    if (keys.empty())
        throw KeyError(KeyProblem::Empty);
    return keys;
}

// RFC 3339 in local time, as age-keygen writes it: "Z" for UTC, else the
// offset.
std::string Rfc3339(std::chrono::system_clock::time_point when)
{
    const time_t t = std::chrono::system_clock::to_time_t(when);
    tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::string out(text);
    const long offset = local.tm_gmtoff / 60;
    if (offset == 0)
        return out + "Z";
    const long minutes = std::labs(offset);
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return out + text;
}

} // namespace

X25519Recipient ParseRecipient(std::string_view line) { return RecipientOfLine(line); }

std::vector<X25519Recipient> ParseRecipientsFile(std::string_view text)
{
    return KeysOfFile<X25519Recipient>(text, RecipientOfLine);
}

X25519Identity ParseIdentity(std::string_view line) { return IdentityOfLine(line); }

std::vector<X25519Identity> ParseIdentityFile(std::string_view text)
{
    return KeysOfFile<X25519Identity>(text, IdentityOfLine);
}

bool IdentityFileIsProtected(std::string_view file) { return ProtectionOf(file) == Protection::Passphrase; }

std::vector<X25519Identity> ReadIdentityFile(std::string_view file, std::string_view passphrase)
{
    switch (ProtectionOf(file)) {
    case Protection::Passphrase: {
        const SecureBytes text = UnprotectBytes(file, passphrase);
        return ParseIdentityFile(text.View());
    }
    case Protection::Recipients: throw KeyError(KeyProblem::NotAKey); // protected for keys, not a passphrase
    case Protection::None: break;
    }
    return ParseIdentityFile(file);
}

SecureBytes IdentityFileText(const X25519Identity& identity, std::chrono::system_clock::time_point created)
{
    const std::string head = "# created: " + Rfc3339(created) + "\n# public key: " + identity.Recipient().Text() + "\n";
    const SecureBytes secret = identity.Text();
    SecureBytes text(head.size() + secret.Size() + 1);
    std::memcpy(text.Data(), head.data(), head.size());
    std::memcpy(text.Data() + head.size(), secret.Data(), secret.Size());
    text.Data()[text.Size() - 1] = '\n';
    return text;
}

} // namespace sigilo::protect
