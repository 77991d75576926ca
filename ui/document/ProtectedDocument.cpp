#include "ui/document/ProtectedDocument.h"

#include "document/Failure.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/document/Background.h"
#include "ui/document/PassphraseAsk.h"

#include <QFileInfo>
#include <QString>

namespace sigilo::ui {
namespace {

const QString kCaption = QStringLiteral("Documento protegido");
const QString kConfirmCaption = QStringLiteral("Sigilo Confirmación");
const QString kTextFilter = QStringLiteral("Texto (*.txt)");
// What a derivation at the default work factor takes on a current machine.
constexpr double kDefaultDerivationSeconds = 0.5;

// A problem's text as a sentence of its own.
QString Sentence(protect::Problem problem)
{
    const std::string_view text = protect::ProblemText(problem);
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace

const QString ProtectedDocument::kFilter = QStringLiteral("Documento protegido (*.age)");

ProtectedDocument::ProtectedDocument(Dialogs& dialogs, QWidget* window, KeyWork work)
    : dialogs_(dialogs), window_(window), work_(std::move(work))
{
    if (!work_.run)
        work_.run = RunInBackground;
}

ProtectedDocument::~ProtectedDocument() = default;

void ProtectedDocument::Derive(const std::function<void()>& work)
{
    RunBusy(
        work_.run, window_, busy_, [this](bool working) { emit Working(working); }, work);
}

bool ProtectedDocument::MayDerive(int workFactor)
{
    if (workFactor <= protect::kDefaultWorkFactor)
        return true;
    // scrypt's table is 128 × r × N bytes (r = 8); the time grows with it.
    const int megabytes = 1 << (workFactor - 10);
    const QString memory =
        megabytes >= 1024 ? QStringLiteral("%1 GiB").arg(megabytes / 1024) : QStringLiteral("%1 MiB").arg(megabytes);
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
    return dialogs_.MessageBox(window_, kCaption, text, MsgIcon::Warning, MsgButtons::YesNoDefaultNo) == MsgAnswer::Yes;
}

std::optional<ProtectedDocument::Opened> ProtectedDocument::Open(std::string_view file)
{
    // Only a whole header that parses makes a protected document; anything
    // else is the text it is.
    const protect::Protection protection = protect::ProtectionOf(file);
    if (protection == protect::Protection::None)
        return Opened{file, {}, {}};
    if (protection == protect::Protection::Recipients) {
        if (!keys_)
            throw Failure({}, std::string(protect::ProblemText(protect::Problem::NoMatch)));
        std::optional<DocumentKeys::Opened> opened = keys_->OpenWithKeys(file);
        if (!opened)
            return std::nullopt;
        const std::string_view bytes = opened->plain.View();
        return Opened{bytes, std::move(opened->plain),
                      State({}, std::move(opened->opener), protect::IsArmored(file), std::move(opened->keyFile))};
    }
    const int workFactor = protect::WorkFactorOf(file);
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
            if (e.Which() != protect::Problem::WrongPassphrase)
                throw Failure({}, std::string(protect::ProblemText(e.Which())));
            dialogs_.MessageBox(window_, kCaption, wrong, MsgIcon::Warning, MsgButtons::Ok);
            continue;
        }
        const std::string_view bytes = opened->plain.View();
        return Opened{bytes, std::move(opened->plain), State(std::move(*passphrase), armored, std::move(opened->key))};
    }
}

bool ProtectedDocument::WantsProtection(const FileDialogState& state)
{
    const QString name = QFileInfo(state.fileName).fileName();
    const bool ageName = name.endsWith(QLatin1String(".age"), Qt::CaseInsensitive);
    const bool txtName = name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
    const bool ageFilter = state.selectedFilter == kFilter;
    // The type chosen and the name's ending disagree: which was meant?
    if ((ageFilter && txtName) || (state.selectedFilter == kTextFilter && ageName)) {
        const QString text =
            QStringLiteral("El nombre «%1» termina en %2, pero el tipo elegido es «%3». ¿Quiere guardarlo "
                           "como documento protegido?")
                .arg(name, ageName ? QStringLiteral(".age") : QStringLiteral(".txt"), state.selectedFilter);
        return dialogs_.MessageBox(window_, kConfirmCaption, text, MsgIcon::Warning, MsgButtons::YesNo) ==
               MsgAnswer::Yes;
    }
    return ageFilter || ageName;
}

std::optional<ProtectedDocument::Saving> ProtectedDocument::SaveLocked(const FileDialogState& state)
{
    if (!WantsProtection(state)) {
        dialogs_.MessageBox(window_, kCaption,
                            QStringLiteral("El documento está bloqueado: desbloquéelo con su frase de paso para "
                                           "guardarlo sin protección"),
                            MsgIcon::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    // Opened with a key, it was sealed for that key alone.
    if (held_.recipients_.empty() && held_.opener_ &&
        dialogs_.MessageBox(window_, kConfirmCaption,
                            QStringLiteral("El documento está bloqueado y se abrió con su clave: se guardará "
                                           "protegido solo para ella. ¿Quiere guardarlo así? Para elegir sus "
                                           "destinatarios, desbloquéelo antes"),
                            MsgIcon::Warning, MsgButtons::YesNoDefaultNo) != MsgAnswer::Yes)
        return std::nullopt;
    State same(held_.recipients_, held_.opener_, held_.armor_, held_.keyFile_);
    same.locked_ = held_.locked_;
    return Saving{WipedBytes(std::string(held_.locked_)), std::move(same)};
}

std::optional<ProtectedDocument::Saving> ProtectedDocument::Save(const FileDialogState& state, WipedBytes plain)
{
    if (Locked())
        return SaveLocked(state);
    if (!WantsProtection(state)) {
        if (Protected() &&
            dialogs_.MessageBox(window_, kConfirmCaption,
                                QStringLiteral("El documento está protegido. ¿Quiere guardarlo sin protección, "
                                               "como texto que cualquiera puede leer?"),
                                MsgIcon::Warning, MsgButtons::YesNoDefaultNo) != MsgAnswer::Yes)
            return std::nullopt;
        return Saving{std::move(plain), {}};
    }
    bool forRecipients = ForRecipients();
    if (keys_ && !Protected()) {
        const std::optional<bool> chosen = keys_->ChooseRecipients();
        if (!chosen)
            return std::nullopt;
        forRecipients = *chosen;
    }
    if (forRecipients)
        return SaveForRecipients(plain.View());
    std::optional<protect::SecureBytes> passphrase =
        Protected()
            ? protect::SecureBytes::Copy(held_.passphrase_.View())
            : AskNewPassphrase(dialogs_, window_, kCaption,
                               QStringLiteral("Escriba una frase de paso para proteger el documento"),
                               QStringLiteral("Las frases de paso no coinciden: el documento no se ha guardado"));
    if (!passphrase)
        return std::nullopt;
    // An armored document stays armored.
    const bool armor = Protected() && held_.armor_;
    std::string file;
    protect::KeptKey kept;
    Derive([&] {
        kept = protect::KeptKey::Derive(passphrase->View(), work_.workFactor);
        file = kept.Seal(plain.View(), armor);
    });
    return Saving{WipedBytes(std::move(file)), State(std::move(*passphrase), armor, std::move(kept))};
}

void ProtectedDocument::Lock(WipedBytes plain)
{
    if (!Lockable())
        return;
    if (!held_.kept_.Empty()) {
        held_.locked_ = held_.kept_.Seal(plain.View(), held_.armor_);
    } else {
        // For public keys: no secret, no derivation.
        std::vector<protect::X25519Recipient> to = held_.recipients_;
        if (to.empty())
            to.push_back(*held_.opener_);
        held_.locked_ = protect::ProtectBytesFor(plain.View(), to, held_.armor_);
    }
    plain = WipedBytes(); // gone before the document says it changed
    held_.kept_.Clear();
    held_.passphrase_.Clear();
    if (held_.keyFile_)
        keys_->Wipe();
    emit Changed();
}

std::optional<protect::SecureBytes> ProtectedDocument::Unlock(QString& typed)
{
    protect::SecureBytes passphrase = PassphraseBytes(typed);
    if (Locked() && held_.keyFile_)
        return UnlockWithKey(passphrase);
    if (!Locked() || passphrase.Empty())
        return std::nullopt;
    std::optional<protect::KeptKey::Opened> opened;
    try {
        Derive([&] { opened = protect::KeptKey::Open(held_.locked_, passphrase.View()); });
    } catch (const protect::AgeError& e) {
        if (e.Which() == protect::Problem::WrongPassphrase)
            return std::nullopt;
        throw Failure({}, std::string(protect::ProblemText(e.Which())));
    }
    Adopt(State(std::move(passphrase), held_.armor_, std::move(opened->key)));
    return std::move(opened->plain);
}

std::optional<protect::SecureBytes> ProtectedDocument::UnlockWithKey(const protect::SecureBytes& passphrase)
{
    if (!keys_->ReadAgain(held_.keyFile_->path, passphrase.View()))
        return std::nullopt;
    std::optional<DocumentKeys::Opened> opened = keys_->OpenWithLoaded(held_.locked_);
    if (!opened) // the key file is no longer the one it was locked with
        throw Failure(held_.keyFile_->path.toStdString(), std::string(protect::ProblemText(protect::Problem::NoMatch)));
    Adopt(State(std::move(held_.recipients_), std::move(held_.opener_), held_.armor_, std::move(opened->keyFile)));
    return std::move(opened->plain);
}

std::optional<ProtectedDocument::Saving> ProtectedDocument::SaveForRecipients(std::string_view plain)
{
    // The recipients given before are kept; a document opened with a key
    // asks, starting from that key's.
    std::vector<protect::X25519Recipient> recipients = held_.recipients_;
    if (recipients.empty()) {
        std::vector<protect::X25519Recipient> known;
        if (held_.opener_)
            known.push_back(*held_.opener_);
        std::optional<std::vector<protect::X25519Recipient>> asked =
            keys_->AskRecipients(known, held_.opener_.has_value());
        if (!asked)
            return std::nullopt;
        recipients = std::move(*asked);
    }
    const bool armor = held_.armor_;
    std::string file = protect::ProtectBytesFor(plain, recipients, armor);
    std::optional<DocumentKeys::KeyFileName> keyFile = keys_->KeyFileFor(recipients);
    return Saving{WipedBytes(std::move(file)), State(std::move(recipients), {}, armor, std::move(keyFile))};
}

void ProtectedDocument::Adopt(State state)
{
    held_ = std::move(state);
    emit Changed();
}

void ProtectedDocument::OfferIn(FileDialogState& save) const
{
    if (Protected())
        save.selectedFilter = kFilter;
    else if (save.selectedFilter == kFilter)
        save.selectedFilter.clear();
}

} // namespace sigilo::ui
