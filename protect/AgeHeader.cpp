#include "protect/AgeHeader.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"
#include "protect/ScryptStanza.h"

#include <algorithm>

namespace sigilo::protect {
namespace {

constexpr std::string_view kVersionLine = "age-encryption.org/v1";
constexpr std::size_t kMaxLine = 4096;
constexpr std::size_t kBodyColumns = 64;
constexpr std::size_t kMacChars = 43; // base64 of 32 bytes

bool ValidArgument(std::string_view a)
{
    return !a.empty() && std::all_of(a.begin(), a.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

std::string Mac(std::string_view macInput, const SecureBytes& fileKey)
{
    const SecureBytes key = Hkdf(fileKey.View(), {}, "header");
    unsigned char mac[kMacSize];
    HmacSha256(key.View(), macInput, mac);
    return {reinterpret_cast<const char*>(mac), sizeof mac};
}

// "-> " and its arguments, already read; the body lines follow.
Stanza ReadStanza(ByteReader& in, std::string_view arguments, std::string& macInput)
{
    Stanza s{std::string(arguments), {}};
    std::string_view rest = arguments;
    while (true) {
        const auto space = rest.find(' ');
        if (!ValidArgument(rest.substr(0, space)))
            Fail(Problem::Damaged);
        if (space == std::string_view::npos)
            break;
        rest.remove_prefix(space + 1);
    }
    while (true) {
        const auto body = in.Line(kBodyColumns);
        if (!body)
            Fail(Problem::Damaged);
        const auto bytes = Unbase64(*body, false);
        if (!bytes)
            Fail(Problem::Damaged);
        macInput += *body + "\n";
        s.body += *bytes;
        if (body->size() < kBodyColumns)
            return s;
    }
}

} // namespace

Header ReadHeader(ByteReader& in)
{
    const auto version = in.Line(kMaxLine);
    if (!version || *version != kVersionLine)
        Fail(Problem::NotAge);
    Header h;
    h.macInput = *version + "\n";
    while (true) {
        const auto line = in.Line(kMaxLine);
        if (!line)
            Fail(Problem::Damaged);
        if (line->rfind("---", 0) == 0) {
            if (h.stanzas.empty() || line->size() != 4 + kMacChars || (*line)[3] != ' ')
                Fail(Problem::Damaged);
            const auto mac = Unbase64(std::string_view(*line).substr(4), false);
            if (!mac || mac->size() != kMacSize)
                Fail(Problem::Damaged);
            h.macInput += "---";
            h.mac = *mac;
            // A passphrase stanza stands alone.
            if (h.stanzas.size() > 1 && std::any_of(h.stanzas.begin(), h.stanzas.end(),
                                                    [](const Stanza& s) { return s.Type() == kScryptType; }))
                Fail(Problem::Damaged);
            return h;
        }
        if (line->rfind("-> ", 0) != 0)
            Fail(Problem::Damaged);
        h.macInput += *line + "\n";
        h.stanzas.push_back(ReadStanza(in, std::string_view(*line).substr(3), h.macInput));
    }
}

std::string WriteHeader(const std::vector<Stanza>& stanzas, const SecureBytes& fileKey)
{
    std::string header(kVersionLine);
    header += '\n';
    for (const Stanza& s : stanzas) {
        header += "-> " + s.line + "\n";
        const std::string body = Base64(s.body, false);
        // Lines of 64 columns, the last one shorter (empty if need be).
        for (std::size_t at = 0;; at += kBodyColumns) {
            header += body.substr(at, kBodyColumns) + "\n";
            if (body.size() - at < kBodyColumns)
                break;
        }
    }
    header += "---";
    const std::string mac = Mac(header, fileKey);
    return header + " " + Base64(mac, false) + "\n";
}

void CheckMac(const Header& header, const SecureBytes& fileKey)
{
    if (!SameBytes(Mac(header.macInput, fileKey), header.mac))
        Fail(Problem::Damaged);
}

} // namespace sigilo::protect
