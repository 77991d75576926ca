#pragma once

#include "protect/AgeLimits.h"
#include "protect/AgeStanza.h"
#include "protect/SecureBytes.h"

#include <optional>
#include <string_view>

// The passphrase stanza: the file key wrapped under a key that scrypt
// derives from the passphrase and a salt.
namespace sigilo::protect {

inline constexpr std::string_view kScryptType = "scrypt";

class ScryptRecipient : public Recipient {
public:
    // passphrase: its UTF-8 bytes, not empty. The key is derived in Wrap.
    ScryptRecipient(std::string_view passphrase, int workFactor);
    [[nodiscard]] Stanza Wrap(const SecureBytes& fileKey) const override;

private:
    SecureBytes passphrase_;
    int workFactor_;
};

// The work factor (log2 N) of an scrypt stanza; nothing when the stanza is
// of another kind or its work factor is not well written.
[[nodiscard]] std::optional<int> ScryptWorkFactor(const StanzaView& stanza);

class ScryptIdentity : public Identity {
public:
    ScryptIdentity(std::string_view passphrase, int maxWorkFactor);
    [[nodiscard]] std::string_view Type() const override { return kScryptType; }
    [[nodiscard]] std::optional<SecureBytes> Unwrap(const StanzaView& stanza) const override;

private:
    SecureBytes passphrase_;
    int maxWorkFactor_;
};

} // namespace sigilo::protect
