#include "Args.h"

namespace sigilo::cli {

const std::string_view kUsage =
    "Uso: sigilo-cli encrypt|decrypt [--password-file ARCHIVO | --password-stdin] ENTRADA SALIDA\n"
    "\n"
    "Encripta o desencripta un documento de Sigilo línea a línea, igual que la\n"
    "ventana del programa: lee ENTRADA como lo hace Abrir y escribe SALIDA como\n"
    "lo hace Guardar. Un '-' en lugar de ENTRADA o SALIDA es la entrada o la\n"
    "salida estándar.\n"
    "\n"
    "La contraseña es la primera línea del archivo dado con --password-file o de\n"
    "la entrada estándar con --password-stdin, en UTF-8; sin ninguna de las dos se\n"
    "usan los valores predeterminados. Nunca se toma de la línea de órdenes.\n"
    "\n"
    "  --help      muestra esta ayuda\n"
    "  --version   muestra la versión\n"
    "\n"
    "Estado de salida: 0 hecho, 1 error, 2 uso incorrecto.\n";

Options ParseArgs(const std::vector<std::string>& args)
{
    Options o;
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            o.command = Command::Help;
            return o;
        }
        if (a == "--version") {
            o.command = Command::Version;
            return o;
        }
    }
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--password-file") {
            if (i + 1 == args.size())
                throw UsageError("falta el archivo de --password-file");
            o.passwordFile = args[++i];
        } else if (a == "--password-stdin") {
            o.passwordStdin = true;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("opción desconocida: " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3)
        throw UsageError("se esperan una orden, ENTRADA y SALIDA");
    if (positional[0] == "encrypt")
        o.kind = RunKind::Encrypt;
    else if (positional[0] == "decrypt")
        o.kind = RunKind::Decrypt;
    else
        throw UsageError("orden desconocida: " + positional[0] + " (encrypt o decrypt)");
    if (o.passwordFile && o.passwordStdin)
        throw UsageError("--password-file y --password-stdin no van juntas");
    o.input = positional[1];
    o.output = positional[2];
    if (o.passwordStdin && o.input == "-")
        throw UsageError("la entrada estándar no puede dar a la vez la contraseña y el texto");
    return o;
}

} // namespace sigilo::cli
