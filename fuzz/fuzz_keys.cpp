// Any bytes as a key, a recipients file, an identity file (plain or
// protected with a passphrase): each parser gives keys or throws its typed
// error (KeyError, AgeError), never anything else, and a refusal names its
// kind from a fixed set, never from the bytes. The first byte picks the
// parser; the rest is the text. The seeds hold every key form of age
// 1.1.1's own tests (cmd/age/testdata and testdata/example_keys.txt, test
// keys published with it), protected identity files made by sigilo-cli
// (passphrase "frase de la clave", work factor 10) and forms age refuses.
#include "protect/Age.h"
#include "protect/AgeKeys.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void CheckKind(const sigilo::protect::KeyError& e)
{
    static constexpr std::array<std::string_view, 11> kKinds = {
        "",
        "ssh-ed25519",
        "ssh-rsa",
        "ssh-dss",
        "ecdsa-sha2-nistp256",
        "ecdsa-sha2-nistp384",
        "ecdsa-sha2-nistp521",
        "sk-ssh-ed25519@openssh.com",
        "sk-ecdsa-sha2-nistp256@openssh.com",
        "age1pq",
        "AGE-SECRET-KEY-PQ",
    };
    for (const std::string_view kind : kKinds)
        if (e.Kind() == kind)
            return;
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace sigilo::protect;
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 5) {
        case 0: (void)ParseRecipient(text); break;
        case 1: (void)ParseRecipientsFile(text); break;
        case 2: (void)ParseIdentity(text); break;
        case 3: (void)ParseIdentityFile(text); break;
        default:
            // A protected one asks scrypt for its work: a little, here.
            if (!IdentityFileIsProtected(text) || WorkFactorOf(text) <= 12)
                (void)ReadIdentityFile(text, "frase de la clave");
            break;
        }
    } catch (const KeyError& e) {
        CheckKind(e);
    } catch (const AgeError&) {
        // a protected file that does not open: fine
    }
    return 0;
}
