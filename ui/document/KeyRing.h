#pragma once

#include "protect/X25519Stanza.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace sigilo::ui {

// The identities (private keys) loaded in this session, each with the key
// file it was read from. Held in guarded memory only and wiped when
// forgotten; the files can be read again after a wipe.
class KeyRing {
public:
    struct Key {
        QString file;        // absolute
        bool withPassphrase; // the file is protected with a passphrase
        protect::X25519Identity identity;
    };

    // The identities of file, in place of those read from it before; the
    // latest file last.
    void Add(const QString& file, bool withPassphrase, std::vector<protect::X25519Identity> identities);
    [[nodiscard]] const std::vector<Key>& Keys() const { return keys_; }
    [[nodiscard]] bool Empty() const { return keys_.empty(); }
    [[nodiscard]] bool Holds(const QString& file) const;
    // The recipients of the identities read from file.
    [[nodiscard]] std::vector<protect::X25519Recipient> RecipientsOf(const QString& file) const;
    // The key files read, oldest first.
    [[nodiscard]] QStringList Files() const;
    // Every identity wiped and forgotten.
    void Wipe() { keys_.clear(); }

private:
    std::vector<Key> keys_;
};

} // namespace sigilo::ui
