/*
 * Builds the Spanish texts users see for AgeError and KeyError. Each constructor composes what()
 * from its problem's fixed text, adding the unsupported stanza kinds or the key file's line
 * number, and also keeps the raw problem, kind and line for callers to inspect. StanzaKindName
 * turns a stanza type read from a file into a bounded name for those texts, and Fail is the one
 * place that throws a bare Problem.
 */
#include "protect/AgeError.h"

#include <utility>

namespace sigilo::protect {
namespace {

std::string AgeErrorText(Problem problem, const std::string& otherKinds)
{
    std::string text(ProblemText(problem));
    if (!otherKinds.empty())
        text += ": es para " + otherKinds + ", que Sigilo aún no admite";
    return text;
}

std::string KeyErrorText(KeyProblem problem, std::string_view kind, std::size_t line)
{
    const std::string text = KeyProblemText(problem, kind);
    return line == 0 ? text : "línea " + std::to_string(line) + ": " + text;
}

} // namespace

AgeError::AgeError(Problem problem, std::string otherKinds)
    : std::runtime_error(AgeErrorText(problem, otherKinds)), problem_(problem), otherKinds_(std::move(otherKinds))
{
}

std::string_view ProblemText(Problem problem)
{
    switch (problem) {
    case Problem::NotAge: return "no es un documento protegido";
    case Problem::WrongPassphrase: return "la frase de paso no es la correcta";
    case Problem::Damaged: return "el documento protegido está dañado o ha sido alterado";
    case Problem::WorkFactorTooHigh: return "el documento pide más trabajo de scrypt del que se acepta";
    case Problem::PassphraseMissing: return "falta la frase de paso, o el documento no se protegió con una";
    case Problem::NoMatch: return "Este documento no está protegido para ninguna de sus claves";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; it gives
    // an empty text.
    return "";
}

std::string StanzaKindName(std::string_view type)
{
    // The type comes from the file, so it is cut to 32 bytes: a 40-byte type shows its first 32
    // followed by "…".
    constexpr std::size_t kLongest = 32;
    std::string name(type.substr(0, kLongest));
    if (type.size() > kLongest)
        name += "…";
    // rfind at position 0 tests for a prefix only, while the mlkem test below matches anywhere in
    // the type.
    if (type.rfind("ssh-", 0) == 0)
        return "claves SSH (" + name + ")";
    if (type.find("mlkem") != std::string_view::npos)
        return "claves poscuánticas (" + name + ")";
    return "claves de tipo «" + name + "»";
}

void Fail(Problem problem) { throw AgeError(problem); }

KeyError::KeyError(KeyProblem problem, std::string kind, std::size_t line)
    : std::runtime_error(KeyErrorText(problem, kind, line)), problem_(problem), kind_(std::move(kind)), line_(line)
{
}

std::string KeyProblemText(KeyProblem problem, std::string_view kind)
{
    // The kind is shown only when given: "ssh-rsa" becomes " (ssh-rsa)" after the key's
    // description.
    const std::string named = kind.empty() ? std::string() : " (" + std::string(kind) + ")";
    switch (problem) {
    case KeyProblem::NotAKey: return "no es una clave de age";
    case KeyProblem::Prefix: return "no empieza como un destinatario (age1…) ni como una clave (AGE-SECRET-KEY-1…)";
    case KeyProblem::Character: return "tiene un carácter que no puede estar en una clave";
    case KeyProblem::MixedCase: return "mezcla mayúsculas y minúsculas";
    case KeyProblem::Case:
        return "no va en el caso de age: un destinatario (age1…) en minúsculas, una clave (AGE-SECRET-KEY-1…) en "
               "mayúsculas";
    case KeyProblem::Blank: return "tiene espacios o tabuladores al principio o al final, que age no admite";
    case KeyProblem::Length: return "no tiene la longitud de una clave";
    case KeyProblem::Checksum: return "no es correcta: falta, sobra o ha cambiado algún carácter";
    case KeyProblem::PublicKey: return "es un destinatario (una clave pública), no una clave privada";
    case KeyProblem::PrivateKey: return "es una clave privada; dé en su lugar su destinatario (age1…)";
    case KeyProblem::SshKey: return "es una clave SSH" + named + ", que Sigilo aún no admite";
    case KeyProblem::SshDamaged: return "es una clave SSH dañada o incompleta";
    case KeyProblem::RsaTooShort: return "es una clave RSA de menos de 2048 bits, demasiado corta para proteger";
    case KeyProblem::PostQuantum: return "es una clave poscuántica" + named + ", que Sigilo aún no admite";
    case KeyProblem::Plugin: return "es de un complemento de age" + named + ", que Sigilo aún no admite";
    case KeyProblem::Empty: return "no tiene ninguna clave";
    }
    return "";
}

} // namespace sigilo::protect
