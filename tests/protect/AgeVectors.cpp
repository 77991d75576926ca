/*
 * Loads the age test vectors from the SIGILO_AGE_VECTORS directory. Each file holds "key: value"
 * header lines, then a blank line, then the age file, which is inflated when the header says zlib.
 * Alongside are helpers the age tests share: hex, SHA-256, random bytes, a fixed file key, the
 * problem an Unwrap raised, and a Source that hands out a string in short pieces.
 */
#include "tests/protect/AgeVectors.h"

#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace sigilo::protect::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Inflate(const std::string& data)
{
    // Starts at four times the input plus 1024 bytes and doubles whenever zlib reports
    // Z_BUF_ERROR, so a 100-byte input tries 1424 bytes, then 2848. Any other zlib result throws.
    std::string out(data.size() * 4 + 1024, '\0');
    while (true) {
        uLongf len = out.size();
        const int r = uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                                 reinterpret_cast<const Bytef*>(data.data()), data.size());
        if (r == Z_OK) {
            out.resize(len);
            return out;
        }
        if (r != Z_BUF_ERROR)
            throw std::runtime_error("bad zlib data");
        out.resize(out.size() * 2);
    }
}

} // namespace

std::string Vector::Key(const std::string& k) const
{
    const auto it = keys.find(k);
    // An absent key gives an empty string.
    return it == keys.end() ? std::string() : it->second;
}

std::vector<std::string> Vector::Keys(const std::string& k) const
{
    std::vector<std::string> values;
    // Equivalent keys keep their insertion order in a multimap, so the values come in the order of
    // the header lines.
    const auto [from, to] = keys.equal_range(k);
    for (auto it = from; it != to; ++it)
        values.push_back(it->second);
    return values;
}

std::vector<Vector> LoadVectors()
{
    std::vector<Vector> all;
    for (const auto& e : fs::directory_iterator(SIGILO_AGE_VECTORS)) {
        if (e.path().filename() == "NOTE.md")
            continue;
        const std::string data = Slurp(e.path());
        // The header ends at the first blank line, and each header line splits at its first ": ".
        const auto blank = data.find("\n\n");
        Vector v{e.path().filename().string(), {}, {}};
        std::istringstream header(data.substr(0, blank));
        for (std::string line; std::getline(header, line);) {
            const auto colon = line.find(": ");
            v.keys.emplace(line.substr(0, colon), line.substr(colon + 2));
        }
        v.file = data.substr(blank + 2);
        if (v.Key("compressed") == "zlib")
            v.file = Inflate(v.file);
        all.push_back(std::move(v));
    }
    // Directory iteration order is unspecified, so sorting by file name gives every run the same
    // order.
    std::sort(all.begin(), all.end(), [](const Vector& a, const Vector& b) { return a.name < b.name; });
    return all;
}

std::string Unhex(const std::string& hex)
{
    std::string out;
    // Takes two digits per byte, and a trailing odd digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string Hex(std::string_view bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

std::string Sha256Hex(std::string_view data)
{
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return Hex({reinterpret_cast<const char*>(h), sizeof h});
}

std::string RandomBytes(std::size_t size)
{
    std::string p(size, '\0');
    randombytes_buf(p.data(), p.size());
    return p;
}

const SecureBytes& TestFileKey()
{
    static const SecureBytes key = SecureBytes::Copy("YELLOW SUBMARINE");
    return key;
}

std::optional<Problem> ProblemUnwrapping(const Identity& id, const Stanza& s)
{
    try {
        (void)id.Unwrap(s.View());
        return std::nullopt;
    } catch (const AgeError& e) {
        return e.Which();
    }
}

Source SourceOf(const std::string& bytes)
{
    auto taken = std::make_shared<std::size_t>(0);
    return [&bytes, taken](char* to, std::size_t n) {
        // Each call yields the least of what was asked, what is left and 7777. For example, 20000
        // bytes asked for 10000 at a time come as 7777, 7777, 4446, then 0. The shared counter
        // keeps one position across copies of the Source.
        const std::size_t k = std::min({n, bytes.size() - *taken, std::size_t{7777}});
        std::copy_n(bytes.data() + *taken, k, to);
        *taken += k;
        return k;
    };
}

} // namespace sigilo::protect::test
