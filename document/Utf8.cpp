/*
 * Checks and decodes UTF-8 for UTF-8 documents and builds the messages for its failures. StepAt
 * decodes one sequence, with the second byte's range narrowed so overlong forms, surrogates and
 * values past U+10FFFF are refused. CheckedStepAt also marks characters the document cannot hold,
 * and Scan walks a whole buffer with it, skipping ASCII quickly and stopping at the first fault.
 * Checker takes a file in pieces: it carries a character split between pieces in pending_, and
 * counts byte, line and column so a fault gets a Place. It keeps the fault until ThrowFault, and
 * Finish must follow the last Add.
 */
#include "document/Utf8.h"

#include "document/FileShape.h"
#include "document/TextCodec.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace sigilo::utf8 {
namespace {

// Bad is not UTF-8, Cut is a sequence ended by the end of the bytes, and Unheld is well-formed but
// refused by codec::Utf8Holds.
enum class Kind { Ok, Bad, Cut, Unheld };

struct Step {
    Kind kind;
    std::size_t length;
    char32_t ch;
};

// The sequence at p, with left bytes from p on: Cut when the bytes there
// begin a character but end before it does.
Step StepAt(const unsigned char* p, std::size_t left)
{
    const unsigned b0 = p[0];
    if (b0 < 0x80)
        return {Kind::Ok, 1, b0};
    std::size_t need = 0;
    char32_t ch = 0;
    unsigned lo = 0x80; // the second byte's range, narrower after some leads
    unsigned hi = 0xBF;
    // C0 and C1 are left out because they can only begin overlong two-byte forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
        ch = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        ch = b0 & 0x0Fu;
        // For example, E0 9F 80 would decode to U+07C0, below U+0800; 9F < A0 refuses it.
        lo = b0 == 0xE0 ? 0xA0 : lo; // no overlong forms
        hi = b0 == 0xED ? 0x9F : hi; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        ch = b0 & 0x07u;
        lo = b0 == 0xF0 ? 0x90 : lo;
        hi = b0 == 0xF4 ? 0x8F : hi; // nothing past U+10FFFF
    } else {
        return {Kind::Bad, 1, 0};
    }
    for (std::size_t k = 1; k < need; ++k) {
        // This is tested before reading p[k], so the step never reads past left; the length it
        // returns is the number of bytes present.
        if (k == left)
            return {Kind::Cut, k, 0};
        const unsigned b = p[k];
        if (b < lo || b > hi)
            return {Kind::Bad, 1, 0};
        // Only the second byte has a narrowed range; later continuation bytes may be anything from
        // 80 to BF.
        lo = 0x80;
        hi = 0xBF;
        ch = (ch << 6) | (b & 0x3Fu);
    }
    return {Kind::Ok, need, ch};
}

// The step, with a character that a UTF-8 document cannot hold (all of them
// between U+2028 and U+2421) as Unheld.
Step CheckedStepAt(const unsigned char* p, std::size_t left)
{
    Step step = StepAt(p, left);
    // The range test lets nearly every character skip the Utf8Holds map lookup.
    if (step.kind == Kind::Ok && step.ch >= 0x2028 && step.ch <= 0x2421 && !codec::Utf8Holds(step.ch))
        step.kind = Kind::Unheld;
    return step;
}

// The first byte from i on that is not ASCII, or n.
std::size_t SkipAscii(const unsigned char* p, std::size_t i, std::size_t n)
{
#ifdef __SSE2__
    // movemask collects the top bit of each of 16 bytes; m == 0b1000 means p[i + 3] is the first
    // non-ASCII byte.
    for (; i + 16 <= n; i += 16) {
        const auto m =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
        if (m != 0)
            return i + static_cast<std::size_t>(std::countr_zero(m));
    }
#endif
    // Finishes the tail, and does the whole run when SSE2 is absent.
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

struct Scanned {
    std::size_t at; // where it stopped: the fault, or the end
    Kind kind;
    bool multiByte; // a character of more than one byte before that
};

Scanned Scan(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    bool multi = false;
    std::size_t i = 0;
    while (true) {
        if (i < n && p[i] < 0x80) // else the next character is not ASCII either, most likely
            i = SkipAscii(p, i + 1, n);
        if (i == n)
            return {n, Kind::Ok, multi};
        const Step step = CheckedStepAt(p + i, n - i);
        if (step.kind != Kind::Ok)
            return {i, step.kind, multi};
        // Set by any character decoded here, a BOM (EF BB BF) included, so pure ASCII never looks
        // like UTF-8.
        multi = true;
        i += step.length;
    }
}

// Characters in well-formed UTF-8: the bytes that are not continuations.
std::uint64_t Characters(std::string_view bytes)
{
    std::uint64_t count = 0;
    for (const char c : bytes)
        count += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1u : 0u;
    return count;
}

// Where the last CR or LF is, or npos.
std::size_t LastBreak(std::string_view s)
{
    // CR is looked for only after the last LF, so either hit is the latest break: "a\r\nb\r" gives
    // LF at 2, then CR at 4.
    const auto* lf = static_cast<const char*>(::memrchr(s.data(), '\n', s.size()));
    const std::size_t after = lf ? static_cast<std::size_t>(lf - s.data()) + 1 : 0;
    const auto* cr = static_cast<const char*>(::memrchr(s.data() + after, '\r', s.size() - after));
    const char* hit = cr ? cr : lf;
    return hit ? static_cast<std::size_t>(hit - s.data()) : std::string_view::npos;
}

std::string Hex(std::uint32_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    // Pads to digits but never truncates: Hex(0, 2) is "00", and Hex(0x1F600, 4) is "1F600".
    while (value > 0 || digits > 0) {
        s.insert(s.begin(), kDigits[value & 0xFu]);
        value >>= 4;
        --digits;
    }
    return s;
}

// "línea 3, columna 5"
std::string LineAndColumn(const Place& p)
{
    return "línea " + std::to_string(p.line) + ", columna " + std::to_string(p.column);
}

// Characters a message does not show as they are.
bool Unshown(char32_t ch)
{
    return ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch == 0x2028 || ch == 0x2029 || ch == 0x061C || ch == 0x200E ||
           ch == 0x200F || (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069) ||
           (ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF;
}

} // namespace

NotUtf8::NotUtf8(std::string file, Place place, unsigned char byte)
    : Failure(std::move(file), "no es texto UTF-8 válido: falla en el byte " + std::to_string(place.byte) + " (0x" +
                                   Hex(byte, 2) + "), " + LineAndColumn(place)),
      place_(place), byte_(byte)
{
}

namespace {

std::string UnheldText(const Place& place, char32_t ch)
{
    std::string text = "no se puede abrir como UTF-8: tiene " + CharacterName(ch) + " en la " + LineAndColumn(place);
    // Only a picture maps back to a byte; U+2028 and U+2029 have none, so they get the line-break
    // wording.
    if (const auto byte = codec::CharToByte(ch))
        return text + ", el carácter con que Sigilo muestra el byte 0x" + Hex(*byte, 2) + ", y no lo guardaría igual";
    return text + ", que el editor tomaría por un salto de línea";
}

} // namespace

UnheldCharacter::UnheldCharacter(std::string file, Place place, char32_t character)
    : Failure(std::move(file), UnheldText(place, character)), place_(place), character_(character)
{
}

std::string CharacterName(char32_t ch)
{
    std::string code = "U+" + Hex(static_cast<std::uint32_t>(ch), 4);
    if (Unshown(ch))
        return code;
    std::string shown = "«";
    Append(ch, shown);
    return shown + "» (" + code + ")";
}

bool LooksLikeUtf8(std::string_view bytes)
{
    const Scanned s = Scan(bytes);
    return s.kind == Kind::Ok && s.multiByte;
}

std::size_t FirstFault(std::string_view bytes)
{
    const Scanned s = Scan(bytes);
    // A sequence cut short at the end is a fault too, since only Ok gives npos.
    return s.kind == Kind::Ok ? std::string_view::npos : s.at;
}

void Checker::Add(std::string_view bytes)
{
    // Once a fault is kept, later pieces are ignored.
    if (fault_ || bytes.empty())
        return;
    if (!pending_.empty()) {
        // The character the last piece cut short, completed from this one.
        const std::size_t had = pending_.size();
        // Takes at most enough to reach four bytes; a shorter piece goes in whole.
        pending_.append(bytes.substr(0, std::min(bytes.size(), 4 - had)));
        const Step step = CheckedStepAt(reinterpret_cast<const unsigned char*>(pending_.data()), pending_.size());
        // For example, pending F0 9F and a one-byte piece still leave one byte to come.
        if (step.kind == Kind::Cut)
            return; // all of bytes went into it, and it is still short
        if (step.kind != Kind::Ok) {
            // The pending bytes were never counted, so the place given is that of their lead byte.
            fault_ = Fault{step.kind == Kind::Bad, PlaceAfter({}), static_cast<unsigned char>(pending_[0]),
                           step.ch};
            return;
        }
        Advance(std::string_view(pending_).substr(0, step.length));
        // Drops only this piece's share of the character: had 2 and length 4 drops 2 bytes. Any
        // extra bytes taken into pending_ are scanned again below.
        bytes.remove_prefix(step.length - had);
        pending_.clear();
    }
    const Scanned s = Scan(bytes);
    if (s.kind == Kind::Cut) {
        Advance(bytes.substr(0, s.at));
        // Scan returns Cut only when the bytes run out, so the tail is one partial character kept
        // for the next piece.
        pending_.assign(bytes.substr(s.at));
        return;
    }
    if (s.kind != Kind::Ok) {
        // Scanned keeps no code point, so the step is run again for it; for Bad it is 0.
        const Step step = CheckedStepAt(reinterpret_cast<const unsigned char*>(bytes.data() + s.at), bytes.size() - s.at);
        fault_ = Fault{s.kind == Kind::Bad, PlaceAfter(bytes.substr(0, s.at)), static_cast<unsigned char>(bytes[s.at]),
                       step.ch};
        return;
    }
    Advance(bytes);
}

void Checker::Finish()
{
    if (!fault_ && !pending_.empty())
        fault_ = Fault{true, PlaceAfter({}), static_cast<unsigned char>(pending_[0]), 0};
}

void Checker::ThrowFault() const
{
    if (!fault_)
        return;
    if (fault_->invalid)
        throw NotUtf8(file_, fault_->place, fault_->byte);
    throw UnheldCharacter(file_, fault_->place, fault_->character);
}

void Checker::Advance(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // The empty return above keeps offset_ at 0 until bytes are really counted, so a BOM split
    // between pieces is still seen once completed.
    if (offset_ == 0 && bytes.starts_with(kUtf8Bom))
        bom_ = true;
    offset_ += bytes.size();
    lines_.Add(bytes);
    const std::size_t last = LastBreak(bytes);
    if (last == std::string_view::npos)
        column_ += Characters(bytes);
    else
        column_ = Characters(bytes.substr(last + 1));
    afterBreak_ = bytes.back() == '\n' || bytes.back() == '\r';
}

Place Checker::PlaceAfter(std::string_view bytes) const
{
    // Works on a copy, so working out a place never changes the counts kept for later pieces.
    Checker at(*this);
    at.Advance(bytes);
    Place place;
    place.byte = at.offset_ + 1;
    // A position just after a break belongs to the next line.
    place.line = at.lines_.Count() + (at.afterBreak_ ? 1 : 0);
    place.column = at.column_ + 1 - (place.line == 1 && at.bom_ ? 1 : 0);
    return place;
}

void Append(char32_t ch, std::string& out)
{
    // U+00F1 becomes C3 B1: 0xC0 | (0xF1 >> 6) and 0x80 | (0xF1 & 0x3F).
    const auto put = [&out](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
    const auto c = static_cast<std::uint32_t>(ch);
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

Decoded DecodeAt(std::string_view bytes, std::size_t at)
{
    const Step step = StepAt(reinterpret_cast<const unsigned char*>(bytes.data() + at), bytes.size() - at);
    // Length 1 lets a caller resume at the next byte after a bad or cut sequence.
    if (step.kind != Kind::Ok)
        return {0xFFFD, 1};
    return {step.ch, step.length};
}

} // namespace sigilo::utf8
