#pragma once

#include "protect/SecureBytes.h"

#include <QString>

#include <optional>

class QWidget;

namespace sigilo::ui {

class Dialogs;

// The passphrase of a key file, asked through the dialogs: its UTF-8 bytes
// in guarded memory, what was typed wiped where it was. An empty one is
// refused and asked again; nothing when cancelled.
[[nodiscard]] std::optional<protect::SecureBytes> AskPassphrase(Dialogs& dialogs, QWidget* window,
                                                                const QString& caption, const QString& prompt);
// A new one, typed twice; a second one that differs is said (mismatch) and
// gives nothing, as a cancel does.
[[nodiscard]] std::optional<protect::SecureBytes> AskNewPassphrase(Dialogs& dialogs, QWidget* window,
                                                                   const QString& caption, const QString& prompt,
                                                                   const QString& mismatch);

} // namespace sigilo::ui
