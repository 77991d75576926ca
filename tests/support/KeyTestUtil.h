#pragma once

// A key file for the window tests: as Sigilo writes it, protected with a
// passphrase (at the least work factor), or as age-keygen does, without.
#include "tests/support/UiTestUtil.h"

#include "protect/Age.h"
#include "protect/AgeKeys.h"

inline void WriteKeyFile(const QString& path, const sigilo::protect::X25519Identity& id, const QString& passphrase = {})
{
    namespace protect = sigilo::protect;
    const protect::SecureBytes text = protect::IdentityFileText(id);
    const std::string bytes = passphrase.isEmpty() ? std::string(text.View())
                                                   : protect::ProtectBytes(text.View(), passphrase.toStdString(), false,
                                                                           protect::kMinWorkFactor);
    QVERIFY(WriteBytes(path, QByteArray::fromStdString(bytes)));
}
