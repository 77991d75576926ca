/*
 * Keeps the private keys loaded in this session in ring_, and uses them to create key files, open
 * documents sealed for recipients and build recipient lists. LoadKeyFile asks for a key file's
 * passphrase until it is right or the user cancels; Take decrypts the file and adds its identities
 * to the ring. Each scrypt derivation goes through Derive, so busy_ and the Working signal mark
 * its start and end. OpenWithKeys tries the loaded identities and asks for more key files.
 * AskRecipients reopens the recipients editor until the text parses, then offers to add the user's
 * own recipient.
 */
#include "ui/document/SessionKeys.h"

#include "document/Failure.h"
#include "protect/Age.h"
#include "protect/AgeKeys.h"
#include "ui/document/Background.h"
#include "ui/document/DocumentFile.h"
#include "ui/document/KeyFile.h"
#include "ui/document/PassphraseAsk.h"
#include "ui/document/RecipientList.h"

#include <QFileInfo>

#include <algorithm>

namespace sigilo::ui {
namespace {

const QString kKeyCaption = QStringLiteral("Mi clave");
const QString kDocumentCaption = QStringLiteral("Documento protegido");
const QString kRecipientsCaption = QStringLiteral("Destinatarios");
// Larger than any list of public keys a person keeps.
constexpr qsizetype kMaxRecipientsFileBytes = qsizetype{1} << 20;

// The explicit size also lets views that are not null-terminated convert correctly.
QString FromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString NameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString Lines(const std::vector<protect::X25519Recipient>& recipients)
{
    QStringList lines;
    for (const auto& r : recipients)
        lines.append(FromUtf8(r.Text()));
    return lines.join(u'\n');
}

// Starts the appended lines on a new line: "age1a" plus "age1b" gives "age1a\nage1b", and
// "age1a\n" gets no second newline.
QString Appended(QString text, const QString& lines)
{
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    return text + lines;
}

} // namespace

SessionKeys::SessionKeys(Dialogs& dialogs, QWidget* window, KeyWork work)
    : dialogs_(dialogs), window_(window), work_(std::move(work))
{
    // An empty runner is replaced so derivations always have somewhere to run.
    if (!work_.run)
        work_.run = RunInBackground;
    newKey_.defaultSuffix = QStringLiteral("age");
    newKey_.filters = {QStringLiteral("Clave protegida (*.age)"), AnyFileFilter()};
    newKey_.title = QStringLiteral("Guardar mi clave");
    keyFile_.defaultSuffix = QStringLiteral("age");
    keyFile_.filters = {QStringLiteral("Claves (*.age *.txt *.key)"), AnyFileFilter()};
    keyFile_.title = QStringLiteral("Abrir mi clave");
    recipientsFile_.filters = {QStringLiteral("Destinatarios (*.txt)"), AnyFileFilter()};
    recipientsFile_.title = QStringLiteral("Cargar destinatarios");
}

SessionKeys::~SessionKeys() = default;

void SessionKeys::Derive(const std::function<void()>& work)
{
    // busy_ and the Working signal are handed to RunBusy so that Busy() and listeners follow each
    // derivation.
    RunBusy(
        work_.run, window_, busy_, [this](bool working) { emit Working(working); }, work);
}

void SessionKeys::CreateKey()
{
    if (!dialogs_.SaveFile(window_, newKey_))
        return;
    const QString path = newKey_.fileName;
    CheckDocumentFileWritable(path); // nothing is asked for a file that cannot be written
    const std::optional<protect::SecureBytes> passphrase = AskNewPassphrase(
        dialogs_, window_, kKeyCaption, QStringLiteral("Escriba una frase de paso para proteger su clave"),
        QStringLiteral("Las frases de paso no coinciden: la clave no se ha creado"));
    if (!passphrase)
        return;
    // The identity is generated only after the passphrase is confirmed, so cancelling leaves no
    // key and no file.
    protect::X25519Identity identity = protect::X25519Identity::Generate();
    std::string file;
    {
        // The block ends the life of the plaintext identity text as soon as it is sealed.
        const protect::SecureBytes text = protect::IdentityFileText(identity);
        // Key files are always written unarmored, at the configured work factor.
        Derive([&] { file = protect::ProtectBytes(text.View(), passphrase->View(), false, work_.workFactor); });
    }
    // If saving throws, the identity is never added to the ring.
    SaveKeyFile(path, file);
    const QString recipient = FromUtf8(identity.Recipient().Text());
    std::vector<protect::X25519Identity> identities;
    identities.push_back(std::move(identity));
    // true records that this key file needs a passphrase.
    ring_.Add(path, true, std::move(identities));
    dialogs_.ShowRecipients(window_, kKeyCaption,
                            QStringLiteral("Su clave está guardada en «%1», protegida con su frase de paso. Este es "
                                           "su destinatario: déselo a quien vaya a protegerle documentos.")
                                .arg(NameOf(path)),
                            recipient);
}

void SessionKeys::ShowKeyRecipients()
{
    if (!dialogs_.OpenFile(window_, keyFile_) || !LoadKeyFile(keyFile_.fileName))
        return;
    const std::vector<protect::X25519Recipient> recipients = ring_.RecipientsOf(keyFile_.fileName);
    // The wording is singular for exactly one recipient and plural otherwise.
    const QString text = recipients.size() == 1 ? QStringLiteral("El destinatario de la clave «%1»:")
                                                : QStringLiteral("Los destinatarios de las claves de «%1»:");
    dialogs_.ShowRecipients(window_, kKeyCaption, text.arg(NameOf(keyFile_.fileName)), Lines(recipients));
}

bool SessionKeys::Take(const QString& path, const protect::SecureBytes& file, std::string_view passphrase)
{
    // Both decryption faults and key-parsing faults are reported as the path not being a key file.
    const auto notAKey = [&](const std::exception& e) {
        return Failure(
            path.toStdString(),
            QStringLiteral("«%1» no es un archivo de clave: %2").arg(NameOf(path), FromUtf8(e.what())).toStdString());
    };
    const bool withPassphrase = protect::IdentityFileIsProtected(file.View());
    std::vector<protect::X25519Identity> identities;
    try {
        if (!withPassphrase) {
            identities = protect::ReadIdentityFile(file.View());
        } else {
            // The work factor is read from the header and checked before any derivation, so an
            // overly costly file is refused without running it.
            if (protect::WorkFactorOf(file.View()) > protect::kMaxWorkFactor)
                throw Failure(path.toStdString(),
                              std::string(protect::ProblemText(protect::Problem::WorkFactorTooHigh)));
            Derive([&] { identities = protect::ReadIdentityFile(file.View(), passphrase); });
        }
    } catch (const protect::AgeError& e) {
        // A wrong passphrase returns false instead of throwing, so LoadKeyFile can ask again.
        if (e.Which() == protect::Problem::WrongPassphrase)
            return false;
        throw notAKey(e);
    } catch (const protect::KeyError& e) {
        throw notAKey(e);
    }
    // Whether a passphrase was needed is kept with the key and later returned in KeyFileName.
    ring_.Add(path, withPassphrase, std::move(identities));
    return true;
}

bool SessionKeys::LoadKeyFile(const QString& path)
{
    // A path already in the ring is not read or asked for again.
    if (ring_.Holds(path))
        return true;
    const protect::SecureBytes file = ReadKeyFile(path);
    if (!protect::IdentityFileIsProtected(file.View()))
        return Take(path, file, {});
    const QString wrong = QStringLiteral("La frase de paso no es la correcta. Inténtelo de nuevo");
    // Loops until the passphrase is right or the prompt is cancelled; each wrong try shows a
    // warning, then asks again.
    while (true) {
        const std::optional<protect::SecureBytes> passphrase =
            AskPassphrase(dialogs_, window_, kKeyCaption,
                          QStringLiteral("Escriba la frase de paso de la clave «%1»").arg(NameOf(path)));
        if (!passphrase)
            return false;
        if (Take(path, file, passphrase->View()))
            return true;
        dialogs_.MessageBox(window_, kKeyCaption, wrong, MsgIcon::Warning, MsgButtons::Ok);
    }
}

bool SessionKeys::ReadAgain(const QString& path, std::string_view passphrase)
{
    const protect::SecureBytes file = ReadKeyFile(path);
    // An unprotected key file is taken whatever was typed; only a protected one with nothing typed
    // is refused.
    if (passphrase.empty() && protect::IdentityFileIsProtected(file.View()))
        return false; // no derivation for nothing typed
    return Take(path, file, passphrase);
}

std::optional<DocumentKeys::KeyFileName>
SessionKeys::KeyFileFor(const std::vector<protect::X25519Recipient>& recipients) const
{
    // The first key in ring order whose recipient is listed wins.
    for (const KeyRing::Key& key : ring_.Keys())
        if (std::find(recipients.begin(), recipients.end(), key.identity.Recipient()) != recipients.end())
            return KeyFileName{key.file, key.withPassphrase};
    return std::nullopt;
}

std::optional<DocumentKeys::Opened> SessionKeys::OpenWithLoaded(std::string_view file) const
{
    // One identity at a time, to know whose it is.
    for (const KeyRing::Key& key : ring_.Keys()) {
        try {
            // Returns on the first identity that decrypts, naming that identity's recipient and
            // file.
            return Opened{protect::UnprotectBytesWith(file, {key.identity}),
                          key.identity.Recipient(),
                          {key.file, key.withPassphrase}};
        } catch (const protect::AgeError& e) {
            // Not for a kind of key Sigilo reads: no key file would help.
            if (e.Which() != protect::Problem::NoMatch || !e.OtherKinds().empty())
                throw Failure({}, e.what());
        }
    }
    // No loaded identity matched; a foreign stanza kind or another fault has already thrown above.
    return std::nullopt;
}

std::optional<DocumentKeys::Opened> SessionKeys::OpenWithKeys(std::string_view file)
{
    // With no key loaded, a throwaway identity tests whether the file is sealed only for X25519
    // recipients. Any other fault throws, so the user is never asked for a key file that could not
    // help.
    if (ring_.Empty()) {
        // Whether a key file could open it at all, before one is asked for.
        try {
            (void)protect::UnprotectBytesWith(file, {protect::X25519Identity::Generate()});
        } catch (const protect::AgeError& e) {
            if (e.Which() != protect::Problem::NoMatch || !e.OtherKinds().empty())
                throw Failure({}, e.what());
        }
    }
    // On the first pass with an empty ring no question is shown and a key file is asked for
    // directly. Cancelling either dialog, or a failed load, ends the loop with nothing.
    while (true) {
        if (std::optional<Opened> opened = OpenWithLoaded(file))
            return opened;
        if (!ring_.Empty() && dialogs_.MessageBox(window_, kDocumentCaption,
                                                  FromUtf8(protect::ProblemText(protect::Problem::NoMatch)) +
                                                      QStringLiteral(". ¿Quiere abrirlo con otro archivo de clave?"),
                                                  MsgIcon::Warning, MsgButtons::YesNo) != MsgAnswer::Yes)
            return std::nullopt;
        if (!dialogs_.OpenFile(window_, keyFile_) || !LoadKeyFile(keyFile_.fileName))
            return std::nullopt;
    }
}

std::optional<bool> SessionKeys::ChooseRecipients()
{
    const int choice = dialogs_.Choose(window_, kDocumentCaption, QStringLiteral("¿Cómo quiere proteger el documento?"),
                                       {QStringLiteral("Con una frase de paso"), QStringLiteral("Para destinatarios")});
    // A negative choice means cancelled; index 1 is the second option, recipients.
    if (choice < 0)
        return std::nullopt;
    return choice == 1;
}

QString SessionKeys::WithOwnKey(const QString& text)
{
    // On cancel, or when the key cannot be loaded, the text comes back unchanged.
    if (!dialogs_.OpenFile(window_, keyFile_) || !LoadKeyFile(keyFile_.fileName))
        return text;
    return Appended(text, Lines(ring_.RecipientsOf(keyFile_.fileName)));
}

QString SessionKeys::WithRecipientsFile(const QString& text)
{
    if (!dialogs_.OpenFile(window_, recipientsFile_))
        return text;
    const QString& path = recipientsFile_.fileName;
    const QByteArray bytes = LoadDocumentFile(path);
    // The whole file is read, then refused when it is over 1 MiB.
    if (bytes.size() > kMaxRecipientsFileBytes)
        throw Failure(path.toStdString(),
                      QStringLiteral("«%1» es demasiado grande para ser un archivo de destinatarios")
                          .arg(NameOf(path))
                          .toStdString());
    return Appended(text, QString::fromUtf8(bytes));
}

bool SessionKeys::OfferOwnKey(RecipientList& list)
{
    const QStringList files = ring_.Files();
    // With no loaded key there is nothing to offer, so the save goes on.
    if (files.isEmpty())
        return true;
    const std::vector<protect::X25519Recipient> own = ring_.RecipientsOf(files.last());
    // No question is asked when any loaded key's recipient is already listed, even one from
    // another file.
    for (const auto& key : ring_.Keys())
        if (list.Contains(key.identity.Recipient()))
            return true;
    const QString text = QStringLiteral("El documento no estará protegido para su propia clave y usted no podrá "
                                        "abrirlo. ¿Quiere añadir su destinatario (%1)?")
                             .arg(Lines(own));
    const MsgAnswer answer =
        dialogs_.MessageBox(window_, kRecipientsCaption, text, MsgIcon::Warning, MsgButtons::YesNo);
    if (answer == MsgAnswer::Yes)
        for (const auto& r : own)
            list.Add(r);
    // Answering No still protects the document without the user's key; only closing the box (None)
    // stops the save.
    return answer != MsgAnswer::None;
}

std::optional<std::vector<protect::X25519Recipient>>
SessionKeys::AskRecipients(const std::vector<protect::X25519Recipient>& known, bool othersUnknown)
{
    QString note = QStringLiteral("Escriba o pegue los destinatarios (age1…) para los que se protege el documento, "
                                  "uno por línea, o cárguelos de un archivo de destinatarios. Solo ellos podrán "
                                  "abrirlo.");
    if (othersUnknown)
        note = QStringLiteral("Este documento se abrió con su clave; los demás destinatarios para los que estaba "
                              "protegido no constan en él. ") +
               note;
    // The known recipients are filled in one per line, ending with a newline so typing continues
    // on a fresh line; ProblemsOf is given to the editor as its checker.
    RecipientsRequest request{note, known.empty() ? QString() : Lines(known) + u'\n', &RecipientList::ProblemsOf};
    while (true) {
        const RecipientsAnswer answer = dialogs_.EditRecipients(window_, request);
        // Keeps what was typed, so the editor reopens with it after a load, a failure or a
        // problem.
        request.text = answer.text;
        try {
            switch (answer.action) {
            case RecipientsAction::Cancel: return std::nullopt;
            case RecipientsAction::LoadFile: request.text = WithRecipientsFile(answer.text); continue;
            case RecipientsAction::AddOwnKey: request.text = WithOwnKey(answer.text); continue;
            case RecipientsAction::Protect: break;
            }
        } catch (...) {
            dialogs_.MessageBox(window_, kRecipientsCaption, FromUtf8(CurrentFailureMessage()), MsgIcon::Warning,
                                MsgButtons::Ok);
            continue;
        }
        // The text is checked again here before a list is built from it, because FromText silently
        // drops bad lines.
        if (const QStringList problems = RecipientList::ProblemsOf(answer.text); !problems.isEmpty()) {
            dialogs_.MessageBox(window_, kRecipientsCaption, problems.join(u'\n'), MsgIcon::Warning, MsgButtons::Ok);
            continue;
        }
        RecipientList list = RecipientList::FromText(answer.text);
        if (!OfferOwnKey(list))
            return std::nullopt;
        return list.Recipients();
    }
}

} // namespace sigilo::ui
