#pragma once

#include "tests/support/MemoryScan.h"
#include "tests/support/UiTestUtil.h"

#include <QTest>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

// Texts a memory test looks for, held masked, so that the test holds no copy
// of them besides the needles it makes. Every character is below U+0100:
// its 8-bit form is its Windows-1252 byte.
struct Masked {
    char16_t mask = 0x5A;
    std::u16string units; // each unit xor mask

    static Masked Of(std::u16string_view plain)
    {
        Masked m;
        for (const char16_t c : plain)
            m.units.push_back(static_cast<char16_t>(c ^ m.mask));
        return m;
    }
    [[nodiscard]] char16_t At(std::size_t i) const { return static_cast<char16_t>(units[i] ^ mask); }
    [[nodiscard]] std::string Utf8() const
    {
        std::string s;
        s.reserve(2 * units.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            const char16_t u = At(i);
            if (u < 0x80) {
                s.push_back(static_cast<char>(u));
            } else {
                s.push_back(static_cast<char>(0xC0 | (u >> 6)));
                s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            }
        }
        return s;
    }
    [[nodiscard]] std::string Utf16() const
    {
        std::string s;
        s.reserve(2 * units.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            const char16_t u = At(i);
            s.push_back(static_cast<char>(u & 0xFF));
            s.push_back(static_cast<char>(u >> 8));
        }
        return s;
    }
    [[nodiscard]] std::string Bytes() const
    {
        std::string s;
        s.reserve(units.size());
        for (std::size_t i = 0; i < units.size(); ++i)
            s.push_back(static_cast<char>(At(i) & 0xFF));
        return s;
    }
    // Key by key into widget.
    void TypeInto(QWidget* widget) const
    {
        for (std::size_t i = 0; i < units.size(); ++i) {
            const QChar c(At(i));
            if (c.unicode() < 0x80)
                QTest::keyClick(widget, static_cast<char>(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
};

// Where the needle stands in this process's memory, once the events waiting
// have run.
inline std::vector<memscan::Found> Copies(const std::string& needle)
{
    Harness::idle();
    return memscan::Find(needle);
}
