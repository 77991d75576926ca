#include "protect/SshWire.h"

#include "protect/AgeError.h"

namespace sigilo::protect {
namespace {

[[noreturn]] void Damaged() { throw KeyError(KeyProblem::SshDamaged); }

unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

} // namespace

std::uint32_t SshWireReader::U32()
{
    if (rest_.size() < 4)
        Damaged();
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | Byte(rest_, i);
    rest_.remove_prefix(4);
    return value;
}

std::string_view SshWireReader::String()
{
    const std::uint32_t size = U32();
    if (size > rest_.size())
        Damaged();
    const std::string_view s = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return s;
}

std::string_view SshWireReader::PositiveMpint()
{
    std::string_view m = String();
    // Zero, negative, or a zero byte that no sign needs.
    if (m.empty() || (Byte(m, 0) & 0x80) != 0)
        Damaged();
    if (Byte(m, 0) == 0) {
        if (m.size() == 1 || (Byte(m, 1) & 0x80) == 0)
            Damaged();
        m.remove_prefix(1);
    }
    return m;
}

void AppendSshU32(std::string& to, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        to.push_back(static_cast<char>((value >> shift) & 0xff));
}

void AppendSshString(std::string& to, std::string_view bytes)
{
    AppendSshU32(to, static_cast<std::uint32_t>(bytes.size()));
    to += bytes;
}

void AppendSshMpint(std::string& to, std::string_view magnitude)
{
    const bool sign = !magnitude.empty() && (Byte(magnitude, 0) & 0x80) != 0;
    AppendSshU32(to, static_cast<std::uint32_t>(magnitude.size() + (sign ? 1 : 0)));
    if (sign)
        to.push_back('\0');
    to += magnitude;
}

std::size_t BitLength(std::string_view magnitude)
{
    if (magnitude.empty())
        return 0;
    std::size_t bits = (magnitude.size() - 1) * 8;
    for (unsigned top = Byte(magnitude, 0); top != 0; top >>= 1)
        ++bits;
    return bits;
}

} // namespace sigilo::protect
