/*
 * Tests how a caught exception is turned into the cause and message shown, and how error numbers
 * and the system's error text become Spanish causes. Message is "file: cause" when a file is named
 * and just the cause otherwise, and unknown causes pass through unchanged.
 */
#include "document/Failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

TEST(Failure, TheCauseShownForEachKindOfException)
{
    // Throws a copy of the value and reads the cause and message while it is being handled. Both
    // Current calls depend on the exception in flight.
    const auto causeOf = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return std::pair{sigilo::CurrentFailureCause(), sigilo::CurrentFailureMessage()};
        }
    };
    using Shown = std::pair<std::string, std::string>;
    EXPECT_EQ(causeOf(sigilo::Failure("a.txt", "No such file")), (Shown{"No such file", "a.txt: No such file"}));
    // With an empty file name the message is only the cause.
    EXPECT_EQ(causeOf(sigilo::Failure("", "sin archivo")), (Shown{"sin archivo", "sin archivo"}));
    EXPECT_EQ(causeOf(std::bad_alloc()), (Shown{"No hay memoria suficiente", "No hay memoria suficiente"}));
    EXPECT_EQ(causeOf(std::runtime_error("disco roto")), (Shown{"disco roto", "disco roto"}));
    // A thrown value that is not an exception class gives the generic unknown-error text.
    EXPECT_EQ(causeOf(42), (Shown{"Error desconocido", "Error desconocido"}));
}

TEST(Failure, SystemCausesFromTheErrorNumber)
{
    struct Case {
        int err;
        std::string spanish;
    };
    const Case cases[] = {
        {ENOENT, "No existe el archivo o la carpeta"},
        {EACCES, "Permiso denegado"},
        {ENOSPC, "No queda espacio en el dispositivo"},
        {EFBIG, "El archivo es demasiado grande"},
        {EISDIR, "Es una carpeta"},
        {EROFS, "El sistema de archivos es de solo lectura"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sigilo::SystemCause(c.err), c.spanish);
        // FromErrno keeps the file name and translates the number into the same cause that
        // SystemCause gives.
        const sigilo::Failure f = sigilo::Failure::FromErrno("x.txt", c.err);
        EXPECT_EQ(f.File(), "x.txt");
        EXPECT_EQ(f.Cause(), c.spanish);
        // Where only the system's own words are at hand, the same text.
        EXPECT_EQ(sigilo::SystemCauseOfText(std::strerror(c.err)), c.spanish);
    }
    // A cause without a Spanish text is said as the system says it.
    EXPECT_EQ(sigilo::SystemCause(ECHILD), std::strerror(ECHILD));
    // Text the mapping does not know is returned as it is.
    EXPECT_EQ(sigilo::SystemCauseOfText("Algo raro"), "Algo raro");
}
