/*
 * Parses an age header line by line from a ByteReader, and writes one from stanzas and a file key.
 * Read checks the version line, then reads each "-> " argument line and its base64 body lines
 * until the "---" line, whose decoded MAC it keeps. It stores the header's exact text in text_,
 * the decoded bodies end to end in bodies_, and one Span of offsets into both per stanza. The MAC
 * covers the text up to and including "---", and Write and CheckMac both compute it through Mac.
 */
#include "protect/AgeHeader.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"
#include "protect/AgeLimits.h"
#include "protect/ScryptStanza.h"

#include <algorithm>

namespace sigilo::protect {
namespace {

constexpr std::string_view kVersionLine = "age-encryption.org/v1";
constexpr std::size_t kMaxLine = 4096; // the version line
constexpr std::size_t kBodyColumns = 64;
constexpr std::size_t kMacChars = 43; // base64 of 32 bytes

bool ValidArgument(std::string_view a)
{
    // An argument is one or more printable ASCII characters other than space.
    return !a.empty() && std::all_of(a.begin(), a.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

bool ValidArguments(std::string_view line)
{
    // Splitting at each space means a leading, trailing or doubled space yields an empty piece,
    // which fails: "X25519 abc" passes, "X25519 " does not.
    while (true) {
        const auto space = line.find(' ');
        if (!ValidArgument(line.substr(0, space)))
            return false;
        if (space == std::string_view::npos)
            return true;
        line.remove_prefix(space + 1);
    }
}

std::string Mac(std::string_view macInput, const SecureBytes& fileKey)
{
    // The HMAC key is derived from the file key with no salt and the label "header".
    const SecureBytes key = Hkdf(fileKey.View(), {}, "header");
    unsigned char mac[kMacSize];
    HmacSha256(key.View(), macInput, mac);
    return {reinterpret_cast<const char*>(mac), sizeof mac};
}

std::uint32_t Offset(std::size_t n) { return static_cast<std::uint32_t>(n); } // below kMaxHeaderBytes

} // namespace

Header Header::Read(ByteReader& in)
{
    const auto version = in.Line(kMaxLine);
    if (!version || *version != kVersionLine)
        Fail(Problem::NotAge);
    Header h;
    h.Append(*version);
    while (true) {
        // As in age, a stanza's argument line is as long as the header lets it be.
        const auto line = in.Line(kMaxHeaderBytes);
        if (!line)
            Fail(Problem::Damaged);
        if (line->rfind("---", 0) == 0) {
            // The end line is "---", one space and 43 base64 characters, 47 in all; a header with
            // no stanza before it is refused.
            if (h.stanzas_.empty() || line->size() != 4 + kMacChars || (*line)[3] != ' ')
                Fail(Problem::Damaged);
            const auto mac = Unbase64(std::string_view(*line).substr(4), false);
            if (!mac || mac->size() != kMacSize)
                Fail(Problem::Damaged);
            // text_ stops at "---", without the space and MAC, which is exactly the input Write
            // gives to Mac.
            h.text_ += "---";
            h.mac_ = *mac;
            return h;
        }
        if (line->rfind("-> ", 0) != 0 || !ValidArguments(std::string_view(*line).substr(3)))
            Fail(Problem::Damaged);
        // A passphrase stanza stands alone: stop at the second stanza.
        const StanzaView next{std::string_view(*line).substr(3), {}};
        // Only the first stanza and the new one are compared, which is enough to refuse a scrypt
        // stanza both after another stanza and before one.
        if (!h.stanzas_.empty() && (h.StanzaAt(0).Type() == kScryptType || next.Type() == kScryptType))
            Fail(Problem::Damaged);
        // The arguments start after the "-> " that Append is about to add: with only
        // "age-encryption.org/v1\n" (22 bytes) in text_, lineAt is 25.
        const std::size_t lineAt = h.text_.size() + 3;
        h.Append(*line);
        h.ReadStanza(in, lineAt);
    }
}

void Header::Append(std::string_view line)
{
    // The +1 is the newline; keeping text_ under kMaxHeaderBytes is also what lets Offset narrow
    // sizes to 32 bits.
    if (text_.size() + line.size() + 1 > kMaxHeaderBytes)
        Fail(Problem::Damaged);
    text_ += line;
    text_ += '\n';
}

// Its argument line is in text_ already; the body lines follow.
void Header::ReadStanza(ByteReader& in, std::size_t lineAt)
{
    // text_ now ends with the argument line's newline, so the size minus 1 minus lineAt leaves it
    // out of lineSize; bodySize is filled in once the body is read.
    Span s{Offset(lineAt), Offset(text_.size() - 1 - lineAt), Offset(bodies_.size()), 0};
    while (true) {
        const auto body = in.Line(kBodyColumns);
        if (!body)
            Fail(Problem::Damaged);
        const auto bytes = Unbase64(*body, false);
        if (!bytes)
            Fail(Problem::Damaged);
        Append(*body);
        bodies_ += *bytes;
        // A line shorter than 64 columns ends the body, so a 48-byte body (64 characters) needs a
        // following empty line.
        if (body->size() < kBodyColumns)
            break;
    }
    s.bodySize = Offset(bodies_.size() - s.bodyAt);
    stanzas_.push_back(s);
}

StanzaView Header::StanzaAt(std::size_t i) const
{
    // at throws std::out_of_range for i past the last stanza.
    const Span& s = stanzas_.at(i);
    return {std::string_view(text_).substr(s.lineAt, s.lineSize),
            std::string_view(bodies_).substr(s.bodyAt, s.bodySize)};
}

std::string Header::Write(const std::vector<Stanza>& stanzas, const SecureBytes& fileKey)
{
    std::string header(kVersionLine);
    header += '\n';
    for (const auto& s : stanzas) {
        header += "-> " + s.line + "\n";
        const std::string body = Base64(s.body, false);
        // Lines of 64 columns, the last one shorter (empty if need be).
        for (std::size_t at = 0;; at += kBodyColumns) {
            header += body.substr(at, kBodyColumns) + "\n";
            // A 32-byte body (43 characters) takes one line; a 48-byte body (64 characters) takes
            // a full line, then an empty one when at reaches 64.
            if (body.size() - at < kBodyColumns)
                break;
        }
    }
    header += "---";
    const std::string mac = Mac(header, fileKey);
    return header + " " + Base64(mac, false) + "\n";
}

void Header::CheckMac(const SecureBytes& fileKey) const
{
    if (!SameBytes(Mac(text_, fileKey), mac_))
        Fail(Problem::Damaged);
}

} // namespace sigilo::protect
