#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>

class QLineEdit;

// Text that held a secret (a password, a passphrase, a protected document's
// text or a search in it): read without a copy, overwritten where it lies.
namespace sigilo::ui {

// A QString's characters as UTF-16 code units, without a copy.
[[nodiscard]] inline std::u16string_view Utf16(QStringView s)
{
    return {reinterpret_cast<const char16_t*>(s.data()), static_cast<std::size_t>(s.size())};
}

// Overwrites s's whole buffer in place: characters erased from either end
// of it stay there until then.
void WipeText(QString& s);

// Overwrites the text a field holds in the field's own buffer, all of it,
// then empties the field (which also drops its undo history).
void WipeField(QLineEdit& field);

// The field's text, in a string of its own for the caller to wipe; the
// field is wiped as it is taken.
[[nodiscard]] QString TakeField(QLineEdit& field);

} // namespace sigilo::ui
