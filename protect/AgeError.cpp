#include "protect/AgeError.h"

#include <string>

namespace sigilo::protect {

AgeError::AgeError(Problem problem) : std::runtime_error(std::string(ProblemText(problem))), problem_(problem) {}

std::string_view ProblemText(Problem problem)
{
    switch (problem) {
    case Problem::NotAge: return "no es un documento protegido";
    case Problem::WrongPassphrase: return "la frase de paso no es la correcta";
    case Problem::Damaged: return "el documento protegido está dañado o ha sido alterado";
    case Problem::WorkFactorTooHigh: return "el documento pide más trabajo de scrypt del que se acepta";
    case Problem::PassphraseMissing: return "falta la frase de paso, o el documento no se protegió con una";
    }
    return "";
}

void Fail(Problem problem) { throw AgeError(problem); }

} // namespace sigilo::protect
