// SSH keys and their stanzas from any bytes. The first byte chooses what
// the rest is: 0, a private key file (read without a passphrase, so that no
// key derivation runs: an encrypted one stops at its passphrase); 1, a
// public key line (what it reads is written back and read the same); 2, an
// age file tried with an Ed25519 and an RSA key (data/ssh's), opened to its
// end when a stanza gives a file key. Only KeyError and AgeError may come
// out, never a crash or another exception.
#include "protect/Age.h"
#include "protect/AgeArmor.h"
#include "protect/AgeError.h"
#include "protect/AgeHeader.h"
#include "protect/ByteReader.h"
#include "protect/SshKeys.h"
#include "protect/WholeFile.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace sigilo::protect;

constexpr const char* kEd25519 =
    "-----BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
    "QyNTUxOQAAACB4s+yb8G6spozWD9RFWz/4uBVw3t4eIP9QR9MNbqwAXwAAAJADPzboAz82\n"
    "6AAAAAtzc2gtZWQyNTUxOQAAACB4s+yb8G6spozWD9RFWz/4uBVw3t4eIP9QR9MNbqwAXw\n"
    "AAAECyv8Ey0Cfje3nAqPuGsZ2gOWaHdYPeBh6I4uoEhlIOuHiz7JvwbqymjNYP1EVbP/i4\n"
    "FXDe3h4g/1BH0w1urABfAAAACmFuYUBzaWdpbG8BAgM=\n"
    "-----END OPENSSH PRIVATE KEY-----\n";

constexpr const char* kRsa2048 =
    "-----BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAABFwAAAAdzc2gtcn\n"
    "NhAAAAAwEAAQAAAQEAt63XwiT1e7GeTQQ1oXhkwysc2HI4K12flm9xY2+uv4ttFq0hAe9Q\n"
    "HD0cq2sEqvnbpQTP0nbDOu8c6TDCn6zbUHe9qIUgod+YQqbJ2mmgrYOr6lMXGrH1rNeImu\n"
    "AMg6aedlApLKpRXlsLbLsCrXSuPMeVtQvyWDyX5iLf9rV/leFR2Yd+rcFhwe1WVGcDetWg\n"
    "qjtLHXeyy5nkBxN/hzrJG89w2gzptGvjt7ccNdclk2IsW8ni0Xl+YrpjmqKJAu3zav08tf\n"
    "NIuHfgR3/c/1+sw6D8UhQF2R/PgCEKSlOYZJ0RuFAq6ophJJNj/NVAIVbziryAt2bmaOnj\n"
    "2wvxRLithQAAA8CCrqUTgq6lEwAAAAdzc2gtcnNhAAABAQC3rdfCJPV7sZ5NBDWheGTDKx\n"
    "zYcjgrXZ+Wb3Fjb66/i20WrSEB71AcPRyrawSq+dulBM/SdsM67xzpMMKfrNtQd72ohSCh\n"
    "35hCpsnaaaCtg6vqUxcasfWs14ia4AyDpp52UCksqlFeWwtsuwKtdK48x5W1C/JYPJfmIt\n"
    "/2tX+V4VHZh36twWHB7VZUZwN61aCqO0sdd7LLmeQHE3+HOskbz3DaDOm0a+O3txw11yWT\n"
    "YixbyeLReX5iumOaookC7fNq/Ty180i4d+BHf9z/X6zDoPxSFAXZH8+AIQpKU5hknRG4UC\n"
    "rqimEkk2P81UAhVvOKvIC3ZuZo6ePbC/FEuK2FAAAAAwEAAQAAAQAmH/RPvOIjSYvFCqGj\n"
    "IV0w0WsMVjDod2dfj0Qm0pCf+22qLkdSonyrT9f6kJ0IbBI2H1iPo80EF4uVr2RGRlfDTQ\n"
    "dVykQqtUFiXEI7jn8mZNUzLwn1pYiL1rTpCKYwUU5E2oChX7zB6/3kFLEKldRwkzC0woUL\n"
    "4Y/Z2dVI3QVdc2w0V5To7fY/qk09uv5AKMtdoQz1d9lYVFYo9SfKaisFO7xDWm06IawGKs\n"
    "djBIXhrb82CHiQf4/wwwd3bQ3aGWC/D7SmowCYnsycuhrYc7nqY0szGZm1zd/H7w8d/ZLR\n"
    "5ERskLsbVLw3k5lHhQnhC4qa3MSuhVyK+KXhEhQfjZ1hAAAAgQCVnXRoYy7G/nuDPUcH1H\n"
    "LV0qWFcwCv72EyEirGJ33FHbguhfJNu/F2SBo8+NecvWKWiYzUecWUxKMvHZLn4vStGrkG\n"
    "KlDjObIk/RiqpNmMf31rodINMHUsHkowsUHyURTHjHY/sQP9pTIu39xsDNNRB3xZRWXNkf\n"
    "bthi9eEJYtjwAAAIEA4fgd62yTk1C+IfiKmajGn1Q7qYWOazXDhGoEfxbGLybJD13bGjBE\n"
    "O9lqi0YlUkDXm5N12qLS7tMPG8ZPP6U0QR26oVgTkMuy2m+W89Ta5rxL/3J9o7obv9BEXI\n"
    "rkohnrV7y0xiR5hNLXgfxB+igskRIzSuGwIK7N6uG5JApmD00AAACBANAW8FE1MYKurP65\n"
    "Fni0LC8nNKwHROVYRDG1H2Xr5H5EKj2+1v8GT8aVqPV5Jy9dPNf2KM+5hDUIraDzDC6G3D\n"
    "bR0Lx7e7oKLUceL8rpsaad8ITWAxs9YRyx3CHJgfRTZ+4FhZti6Nceh6SXprmd5wlkIPWi\n"
    "8D7cbqYeFBeDzGsZAAAAB3JzYTIwNDgBAgM=\n"
    "-----END OPENSSH PRIVATE KEY-----\n";

void PrivateKey(const std::string& file)
{
    const SshKeyInfo info = InspectSshPrivateKey(file);
    const SshIdentity id = SshIdentity::Read(file, {});
    if (info.encrypted || (info.publicKey && !(*info.publicKey == id.Recipient().Key())))
        std::abort(); // read without its passphrase, or not the key it shows
}

void PublicLine(const std::string& line)
{
    const SshRecipient r = SshRecipient::FromLine(line);
    if (!(SshRecipient::FromLine(r.Text()) == r) || SshRecipient::FromLine(r.Text()).Comment() != r.Comment())
        std::abort();
}

const SshIdentity& Ed25519Key()
{
    static const SshIdentity key = SshIdentity::Read(kEd25519);
    return key;
}

const SshIdentity& RsaKey()
{
    static const SshIdentity key = SshIdentity::Read(kRsa2048);
    return key;
}

void AgeFile(const std::string& file)
{
    const SshIdentity& ed = Ed25519Key();
    const SshIdentity& rsa = RsaKey();
    const auto in = Unarmored(std::make_shared<ByteReader>(SourceOver(file)));
    const Header h = Header::Read(*in);
    for (const SshIdentity* id : {&ed, &rsa})
        for (std::size_t i = 0; i < h.StanzaCount(); ++i) {
            const StanzaView s = h.StanzaAt(i);
            if (s.Type() != id->Get().Type())
                continue;
            if (const auto fileKey = id->Get().Unwrap(s)) {
                if (fileKey->Size() != kFileKeySize)
                    std::abort();
                Reader r = Reader::WithFileKey(SourceOver(file), fileKey->View());
                if (ReadWhole(r, file.size()).Size() > file.size())
                    std::abort();
                return;
            }
        }
}

} // namespace

// libcrypto keeps a random generator per thread for the life of the
// process (RSA's blinding and OAEP's seed use it), held only through
// pthread_setspecific, where this LeakSanitizer does not look: those alone
// are not reported. Their stacks go through libcrypto, built without frame
// pointers, so allocations are traced by the slow unwinder.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:RAND_get0_primary\nleak:RAND_get0_private\nleak:RAND_get0_public\n";
}

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 3) {
        case 0: PrivateKey(rest); break;
        case 1: PublicLine(rest); break;
        default: AgeFile(rest); break;
        }
    } catch (const KeyError&) {
        // refused: fine
    } catch (const AgeError&) {
        // refused: fine
    }
    return 0;
}
