#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

// Memory that is never written to swap. libsodium's guarded memory asks for
// it but goes on silently when the system refuses (a low RLIMIT_MEMLOCK for an
// ordinary user); here the answer is checked, and the soft limit is raised up
// to the hard one when that is what stands in the way.
namespace sigilo::protect {

// Buffers up to this size are secrets (passphrases, keys, identities and
// their files) that must be locked; larger ones hold plaintext and are
// locked only as far as the limit allows.
inline constexpr std::size_t kSecretBytes = std::size_t{16} << 10;

// What the programs say when a secret could not be locked.
inline constexpr std::string_view kUnlockedText =
    "aviso: no se ha podido bloquear la memoria; las claves y frases de paso podrían acabar en el área de "
    "intercambio (swap)";

// Locks the pages holding [data, data + size) into memory, raising the soft
// limit to the hard one if the first try fails. Whether they are locked.
bool LockPages(const void* data, std::size_t size) noexcept;

// The same for a secret: a failure is remembered, and the first one is
// reported.
void LockSecret(const void* data, std::size_t size) noexcept;

// True once a secret could not be locked in this process.
[[nodiscard]] bool SecretsUnlocked() noexcept;

// What is called, once, on the thread that met the first failure to lock a
// secret; set it at start, before any secret is made. Empty: nothing.
void SetUnlockedReport(std::function<void()> report);

} // namespace sigilo::protect
