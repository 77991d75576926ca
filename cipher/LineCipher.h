#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sigilo {

// The four shifts of the cipher. Only their low 8 bits are used.
// EvenShift and OddShift must be even, or deciphering cannot tell them apart.
struct CipherParams {
    std::int32_t EvenShift = 0;
    std::int32_t OddShift = 0;
    std::int32_t PhaseShift1 = 0;
    std::int32_t PhaseShift2 = 0;

    friend bool operator==(const CipherParams&, const CipherParams&) = default;
};

// The parameter set this copy of the program was built with.
CipherParams DefaultParams();

// Enciphers and deciphers one line at a time. A line is a byte string; the
// result always has the same length. Only the line index's low two bits (the
// line phase) matter.
class LineCipher {
public:
    LineCipher() { SetDefaultParams(); }

    void SetDefaultParams();
    // Both derivations only read the password; it stays with the caller.
    void DeriveParityShifts(std::string_view password);
    void DeriveLineShifts(std::string_view password);

    [[nodiscard]] std::string EncryptLine(std::string_view line, std::uint64_t index) const;
    [[nodiscard]] std::string DecryptLine(std::string_view line, std::uint64_t index) const;
    // The same into out, reusing its buffer; line must not be out.
    void EncryptLine(std::string_view line, std::uint64_t index, std::string& out) const;
    void DecryptLine(std::string_view line, std::uint64_t index, std::string& out) const;
    // The same in place: line becomes its enciphered (deciphered) form, so a
    // long line needs no second buffer.
    void EncryptInPlace(std::string& line, std::uint64_t index) const;
    void DecryptInPlace(std::string& line, std::uint64_t index) const;

    [[nodiscard]] const CipherParams& Params() const { return params_; }
    void SetParams(const CipherParams& params) { params_ = params; }

private:
    CipherParams params_;
};

} // namespace sigilo
