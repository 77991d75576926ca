#pragma once

#include "protect/SecureBytes.h"

#include <QString>

#include <optional>

class QWidget;

namespace sigilo::ui {

class Dialogs;

// What was typed, as its UTF-8 bytes in guarded memory, encoded there with
// no copy on the way; typed is wiped where it is.
[[nodiscard]] protect::SecureBytes PassphraseBytes(QString& typed);

// A passphrase (of a document, of a key file), asked through the dialogs:
// its UTF-8 bytes in guarded memory, what was typed wiped where it was. An
// empty one, or one longer than every Sigilo program takes, is refused and
// asked again; nothing when cancelled.
[[nodiscard]] std::optional<protect::SecureBytes> AskPassphrase(Dialogs& dialogs, QWidget* window,
                                                                const QString& caption, const QString& prompt);
// A new one, typed twice; a second one that differs is said (mismatch) and
// gives nothing, as a cancel does.
[[nodiscard]] std::optional<protect::SecureBytes> AskNewPassphrase(Dialogs& dialogs, QWidget* window,
                                                                   const QString& caption, const QString& prompt,
                                                                   const QString& mismatch);

} // namespace sigilo::ui
