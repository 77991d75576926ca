#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// SSH's wire form, as keys are written in it: big-endian 32-bit numbers,
// and strings and multiple-precision integers (mpints) that carry their
// length before them.
namespace sigilo::protect {

// Reads the wire form; whatever is missing or malformed throws KeyError
// (SshDamaged). Views point into the bytes given.
class SshWireReader {
public:
    explicit SshWireReader(std::string_view bytes) : rest_(bytes) {}

    std::uint32_t U32();
    std::string_view String();
    // A positive mpint in its shortest form; its magnitude, big-endian,
    // without the sign byte.
    std::string_view PositiveMpint();
    [[nodiscard]] bool AtEnd() const { return rest_.empty(); }
    [[nodiscard]] std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
};

void AppendSshU32(std::string& to, std::uint32_t value);
void AppendSshString(std::string& to, std::string_view bytes);
// magnitude: big-endian, positive, no leading zero byte.
void AppendSshMpint(std::string& to, std::string_view magnitude);

// The number of bits of a magnitude without leading zero bytes.
[[nodiscard]] std::size_t BitLength(std::string_view magnitude);

} // namespace sigilo::protect
