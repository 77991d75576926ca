/*
 * Builds Failure exceptions that carry a file and a cause, and words system errors in Spanish
 * through one table of common error numbers. FromErrno goes through SystemCause. SystemCauseOfText
 * matches a cause the system has already worded against the same table. CurrentFailureCause and
 * CurrentFailureMessage rethrow the exception being handled and choose the text by its type, so
 * they must run inside a catch block.
 */
#include "document/Failure.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace sigilo {
namespace {

struct Cause {
    int err;
    std::string_view spanish;
};

// Searched in order by both lookups below; the first entry that matches gives the text.
constexpr Cause kCauses[] = {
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
    {EEXIST, "El archivo ya existe"},
    {EBUSY, "El dispositivo o el recurso está ocupado"},
    {EXDEV, "No se puede enlazar entre sistemas de archivos distintos"},
    {EMFILE, "Hay demasiados archivos abiertos"},
    {ENFILE, "Hay demasiados archivos abiertos en el sistema"},
    {ENXIO, "No existe el dispositivo o la dirección"},
    {ENODEV, "No existe el dispositivo"},
    {EPIPE, "La tubería está rota (nadie lee al otro lado)"},
    {EBADF, "El descriptor de archivo no es válido"},
    {EINVAL, "Argumento no válido"},
    {EOPNOTSUPP, "Operación no admitida"},
    {EAGAIN, "El recurso no está disponible por ahora"},
    {ESTALE, "El archivo ya no existe en el servidor"},
};

} // namespace

// The base is built from file and cause before they are moved into the members. what() is "file:
// cause", or the cause alone when file is empty.
Failure::Failure(std::string file, std::string cause)
    : std::runtime_error(file.empty() ? cause : file + ": " + cause), file_(std::move(file)), cause_(std::move(cause))
{
}

Failure Failure::FromErrno(std::string file, int err) { return {std::move(file), SystemCause(err)}; }

std::string SystemCause(int err)
{
    for (const Cause& c : kCauses)
        if (c.err == err)
            return std::string(c.spanish);
    return std::strerror(err);
}

// A text matches only when it equals this system's strerror wording for a table entry; any other
// text is given back unchanged.
std::string SystemCauseOfText(std::string_view systemText)
{
    for (const Cause& c : kCauses)
        if (systemText == std::strerror(c.err))
            return std::string(c.spanish);
    return std::string(systemText);
}

std::string CurrentFailureCause()
{
    try {
        // Rethrows the exception in flight; with none in flight this calls std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        // Caught first, so a shortage of memory shows the Spanish text rather than the library's
        // own what().
        return std::string(text::kNoMemory);
    } catch (const Failure& f) {
        return f.Cause();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return std::string(text::kUnknownError);
    }
}

std::string CurrentFailureMessage()
{
    try {
        // Failure is caught first because only its what() puts the file in front; every other
        // exception gets the bare cause.
        throw;
    } catch (const Failure& f) {
        return f.what();
    } catch (...) {
        return CurrentFailureCause();
    }
}

} // namespace sigilo
