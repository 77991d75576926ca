/*
 * Decides how an opened file is read from the protection its header shows. It is returned as it
 * is, opened through the DocumentKeys for recipients, or decrypted with a passphrase that is asked
 * in a loop. Key derivation runs through Derive, which uses the injected runner (RunInBackground
 * by default) and emits Working around it. The resulting State, holding the passphrase or the
 * opening identity, the armor flag and the key, is installed with Adopt, which emits Changed. The
 * status texts and the save filter are read from that state.
 */
#include "ui/document/ProtectedDocument.h"

#include "document/Failure.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/document/Background.h"
#include "ui/document/PassphraseAsk.h"

#include <QString>

// Opening a document, protected or not, and what it is once opened or saved.
namespace sigilo::ui {
namespace {

// What a derivation at the default work factor takes on a current machine.
constexpr double kDefaultDerivationSeconds = 0.5;

// A problem's text as a sentence of its own.
QString Sentence(protect::Problem problem)
{
    const std::string_view text = protect::ProblemText(problem);
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The guard returns an empty text as it is instead of indexing past its end.
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace

const QString ProtectedDocument::kFilter = QStringLiteral("Documento protegido (*.age)");
const QString ProtectedDocument::kCaption = QStringLiteral("Documento protegido");

ProtectedDocument::ProtectedDocument(Dialogs& dialogs, QWidget* window, KeyWork work)
    : dialogs_(dialogs), window_(window), work_(std::move(work))
{
    // An empty runner means the real background run; a test can pass its own.
    if (!work_.run)
        work_.run = RunInBackground;
}

ProtectedDocument::~ProtectedDocument() = default;

void ProtectedDocument::Derive(const std::function<void()>& work)
{
    // busy_ and the Working signal follow the run and are reset even when the derivation throws.
    RunBusy(
        work_.run, window_, busy_, [this](bool working) { emit Working(working); }, work);
}

bool ProtectedDocument::MayDerive(int workFactor)
{
    // At or below the default work factor nothing is asked.
    if (workFactor <= protect::kDefaultWorkFactor)
        return true;
    // scrypt's table is 128 × r × N bytes (r = 8); the time grows with it.
    const int megabytes = 1 << (workFactor - 10);
    const QString memory =
        megabytes >= 1024 ? QStringLiteral("%1 GiB").arg(megabytes / 1024) : QStringLiteral("%1 MiB").arg(megabytes);
    // The time doubles with each step above the default: two steps give 0.5 × 4 = 2, "unos 2
    // segundos"; one step gives qRound(1.0) = 1, "alrededor de un segundo".
    const auto seconds = qRound(kDefaultDerivationSeconds * (1 << (workFactor - protect::kDefaultWorkFactor)));
    const QString time =
        seconds <= 1 ? QStringLiteral("alrededor de un segundo") : QStringLiteral("unos %1 segundos").arg(seconds);
    const QString text =
        QStringLiteral("Este documento pide calcular su clave con un factor de trabajo de 2^%1, mayor que el "
                       "habitual (2^%2): llevará %3 en un ordenador actual, más en uno lento u ocupado, y %4 de "
                       "memoria. ¿Quiere abrirlo?")
            .arg(workFactor)
            .arg(protect::kDefaultWorkFactor)
            .arg(time, memory);
    // Only an explicit Yes opens the document; No, which is the default, returns false.
    return dialogs_.MessageBox(window_, kCaption, text, MsgIcon::Warning, MsgButtons::YesNoDefaultNo) == MsgAnswer::Yes;
}

std::optional<ProtectedDocument::Opened> ProtectedDocument::Open(std::string_view file)
{
    // Only a whole header that parses makes a protected document; anything
    // else is the text it is.
    const protect::Protection protection = protect::ProtectionOf(file);
    // An unprotected file comes back as its own bytes, with no held plaintext and an empty State.
    if (protection == protect::Protection::None)
        return Opened{file, {}, {}};
    if (protection == protect::Protection::Recipients) {
        // Without a DocumentKeys there is no identity to try, so this is reported as the no-match
        // problem.
        if (!keys_)
            throw Failure({}, std::string(protect::ProblemText(protect::Problem::NoMatch)));
        std::optional<DocumentKeys::Opened> opened = keys_->OpenWithKeys(file);
        // The user gave up while being asked for key files.
        if (!opened)
            return std::nullopt;
        const std::string_view bytes = opened->plain.View();
        // The view is taken before plain is moved into the result.
        return Opened{bytes, std::move(opened->plain),
                      State({}, std::move(opened->opener), protect::IsArmored(file), std::move(opened->keyFile))};
    }
    const int workFactor = protect::WorkFactorOf(file);
    // Above the maximum the open fails at once, before the cost warning or any prompt.
    if (workFactor > protect::kMaxWorkFactor) // refused before anything is asked
        throw Failure({}, std::string(protect::ProblemText(protect::Problem::WorkFactorTooHigh)));
    if (!MayDerive(workFactor))
        return std::nullopt;
    const bool armored = protect::IsArmored(file);
    const QString wrong = Sentence(protect::Problem::WrongPassphrase) + QStringLiteral(". Inténtelo de nuevo");
    while (true) {
        std::optional<protect::SecureBytes> passphrase =
            AskPassphrase(dialogs_, window_, kCaption, QStringLiteral("Escriba la frase de paso del documento"));
        if (!passphrase)
            return std::nullopt;
        std::optional<protect::KeptKey::Opened> opened;
        try {
            Derive([&] { opened = protect::KeptKey::Open(file, passphrase->View()); });
        } catch (const protect::AgeError& e) {
            // Only a wrong passphrase is asked again; every other age problem ends the open as a
            // Failure.
            if (e.Which() != protect::Problem::WrongPassphrase)
                throw Failure({}, std::string(protect::ProblemText(e.Which())));
            dialogs_.MessageBox(window_, kCaption, wrong, MsgIcon::Warning, MsgButtons::Ok);
            continue;
        }
        const std::string_view bytes = opened->plain.View();
        // The typed passphrase moves into the State together with the derived key.
        return Opened{bytes, std::move(opened->plain), State(std::move(*passphrase), armored, std::move(opened->key))};
    }
}

void ProtectedDocument::Adopt(State state)
{
    held_ = std::move(state);
    emit Changed();
}

QString ProtectedDocument::StatusText() const
{
    const auto count = static_cast<int>(RecipientCount());
    // With no recipients counted, the status names no count.
    if (count == 0)
        return QStringLiteral("Documento protegido");
    return count == 1 ? QStringLiteral("Documento protegido para 1 destinatario")
                      : QStringLiteral("Documento protegido para %1 destinatarios").arg(count);
}

QString ProtectedDocument::StatusTip() const
{
    if (RecipientCount() > 0)
        return QStringLiteral("Se guarda cifrado para sus destinatarios (formato age)");
    // With no recipients counted, ForRecipients tells a document opened with a key from one saved
    // with a passphrase.
    return ForRecipients() ? QStringLiteral("Abierto con su clave (formato age)")
                           : QStringLiteral("Se guarda cifrado con su frase de paso (formato age)");
}

void ProtectedDocument::OfferIn(FileDialogState& save) const
{
    // A protected document preselects the age filter; an unprotected one clears it only when it
    // was the selected filter, and leaves any other filter alone.
    if (Protected())
        save.selectedFilter = kFilter;
    else if (save.selectedFilter == kFilter)
        save.selectedFilter.clear();
}

} // namespace sigilo::ui
