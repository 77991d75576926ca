/*
 * Translates a system error text into Spanish by comparing it with std::strerror's message for a
 * fixed set of errno values. The first exact match returns the Spanish wording, and any other text
 * is returned unchanged.
 */
#include "ui/SystemCause.h"

#include <cerrno>
#include <cstring>

namespace sigilo::ui {

QString SpanishCause(const QString& systemText)
{
    struct Cause {
        int err;
        const char* spanish;
    };
    static const Cause kCauses[] = {
        {ENOENT, "No existe el archivo o la carpeta"},
        {EACCES, "Permiso denegado"},
        {EPERM, "Operación no permitida"},
        {ENOSPC, "No queda espacio en el dispositivo"},
        {EDQUOT, "Se ha superado la cuota de disco"},
        {EROFS, "El sistema de archivos es de solo lectura"},
        {EISDIR, "Es una carpeta"},
        {ENOTDIR, "No es una carpeta"},
        {EFBIG, "El archivo es demasiado grande"},
        {EIO, "Error de entrada/salida"},
        {ENOMEM, "No hay memoria suficiente"},
        {ENAMETOOLONG, "El nombre es demasiado largo"},
        {ELOOP, "Demasiados enlaces simbólicos seguidos"},
        {ETXTBSY, "El archivo está en uso"},
    };
    // The match is exact text equality with strerror's local 8-bit message. A message with added
    // context, or in another wording, does not match and passes through as it was.
    for (const Cause& c : kCauses)
        if (systemText == QString::fromLocal8Bit(std::strerror(c.err)))
            return QString::fromUtf8(c.spanish);
    return systemText;
}

} // namespace sigilo::ui
