#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace sigilo {

// How the pure layers report a failure: what went wrong and, where one is
// concerned, the file. The front ends catch it once and tell the user.
class Failure : public std::runtime_error {
public:
    Failure(std::string file, std::string cause);
    // A system call's failure, with its error number's cause (SystemCause).
    [[nodiscard]] static Failure FromErrno(std::string file, int err);

    [[nodiscard]] const std::string& File() const { return file_; }
    [[nodiscard]] const std::string& Cause() const { return cause_; }

private:
    std::string file_;
    std::string cause_;
};

// The cause to show for an error number: the common ones in Spanish, any
// other as the system words it.
[[nodiscard]] std::string SystemCause(int err);
// The same for a cause the system has already worded (a library gives only
// its text, not the number): the Spanish one where the text is a common
// cause's, else the text as it is.
[[nodiscard]] std::string SystemCauseOfText(std::string_view systemText);

// The cause to show for the exception being handled. Call it only inside a
// catch block.
[[nodiscard]] std::string CurrentFailureCause();
// The same with the file in front ("FILE: cause"), where there is one.
[[nodiscard]] std::string CurrentFailureMessage();

// Texts both front ends show.
namespace text {
inline constexpr std::string_view kNoMemory = "No hay memoria suficiente";
inline constexpr std::string_view kUnknownError = "Error desconocido";
inline constexpr std::string_view kChangedWhileRead = "el archivo cambió mientras se leía";
inline constexpr std::string_view kUnsavable = "El texto tiene caracteres que no se pueden guardar";
inline constexpr std::string_view kBlankPassword =
    "Introdujo una contraseña en blanco. Esto no tendrá efecto sobre el encriptado por defecto";
} // namespace text

} // namespace sigilo
