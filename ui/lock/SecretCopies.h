#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace sigilo::ui {

// What is copied from a protected document is marked as a secret, so that
// clipboard managers keep no history of it, and as this program's, so that
// a lock clears it from the clipboard while it is still there.
[[nodiscard]] QList<std::pair<QString, QByteArray>> SecretCopyMarks();
// Clears the clipboard and the selection where they hold a marked copy.
void ClearSecretCopies();

} // namespace sigilo::ui
