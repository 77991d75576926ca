#pragma once

// What the age tests share: the public test vectors (data/age), sources over
// bytes, and what a reader gave.
#include "protect/Age.h"
#include "protect/AgeStanza.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sigilo::protect::test {

// One vector: its header keys (a key may repeat) and the age file.
struct Vector {
    std::string name;
    std::multimap<std::string, std::string> keys;
    std::string file;

    // The first value of k, or nothing; all its values.
    [[nodiscard]] std::string Key(const std::string& k) const;
    [[nodiscard]] std::vector<std::string> Keys(const std::string& k) const;
};

[[nodiscard]] std::vector<Vector> LoadVectors();
[[nodiscard]] std::string Unhex(const std::string& hex);
// Lowercase hex of bytes.
[[nodiscard]] std::string Hex(std::string_view bytes);
[[nodiscard]] std::string Sha256Hex(std::string_view data);
[[nodiscard]] std::string RandomBytes(std::size_t size);
// A fixed file key for the parts that take one.
[[nodiscard]] const SecureBytes& TestFileKey();

// How an identity's Unwrap of the stanza failed, if it did.
[[nodiscard]] std::optional<Problem> ProblemUnwrapping(const Identity& id, const Stanza& s);

// The bytes in short pieces, so that no reading relies on one large read.
// The bytes must outlive the source.
[[nodiscard]] Source SourceOf(const std::string& bytes);
Source SourceOf(const std::string&& bytes) = delete;

// What a reader gives: all the plaintext it released, and how it ended.
struct Outcome {
    std::string released;
    std::optional<Problem> problem;
};

template <typename MakeReader>
Outcome ReadAll(MakeReader make)
{
    Outcome o;
    try {
        auto reader = make();
        char buf[10000];
        while (const std::size_t got = reader.Read(buf, sizeof buf))
            o.released.append(buf, got);
    } catch (const AgeError& e) {
        o.problem = e.Which();
    }
    return o;
}

} // namespace sigilo::protect::test
