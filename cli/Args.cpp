#include "cli/Args.h"

namespace sigilo::cli {

const std::string_view kUsage =
    "Uso: sigilo-cli encrypt|decrypt [--password-file ARCHIVO | --password-stdin] ENTRADA SALIDA\n"
    "     sigilo-cli protect (--password-file ARCHIVO | --password-stdin) [--armor] [--work-factor N] ENTRADA SALIDA\n"
    "     sigilo-cli unprotect (--password-file ARCHIVO | --password-stdin) ENTRADA SALIDA\n"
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
    "protect guarda ENTRADA, sea lo que sea, como documento protegido (formato age\n"
    "con frase de paso, que también abre «age -d»); unprotect lo devuelve tal cual.\n"
    "La frase de paso se lee como la contraseña, en UTF-8 y sin convertirla.\n"
    "  --armor          SALIDA en texto (armadura ASCII)\n"
    "  --work-factor N  trabajo de scrypt, 2^N (de 10 a 22; 18 si no se da)\n"
    "\n"
    "  --help      muestra esta ayuda\n"
    "  --version   muestra la versión\n"
    "\n"
    "Estado de salida: 0 hecho, 1 error, 2 uso incorrecto, 3 frase de paso\n"
    "incorrecta, 4 documento protegido dañado o alterado.\n";

Options ParseArgs(const std::vector<std::string>& args)
{
    Options o;
    bool armor = false;
    std::optional<int> workFactor;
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
        } else if (a == "--armor") {
            armor = true;
        } else if (a == "--work-factor") {
            if (i + 1 == args.size())
                throw UsageError("falta el número de --work-factor");
            const std::string& n = args[++i];
            const bool digits = !n.empty() && n.size() <= 2 && n.find_first_not_of("0123456789") == std::string::npos;
            const int value = digits ? std::stoi(n) : 0;
            if (!digits || value < protect::kMinWorkFactor || value > protect::kMaxWorkFactor)
                throw UsageError("--work-factor va de 10 a 22");
            workFactor = value;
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
    else if (positional[0] == "protect")
        o.command = Command::Protect;
    else if (positional[0] == "unprotect")
        o.command = Command::Unprotect;
    else
        throw UsageError("orden desconocida: " + positional[0] + " (encrypt, decrypt, protect o unprotect)");
    if (o.passwordFile && o.passwordStdin)
        throw UsageError("--password-file y --password-stdin no van juntas");
    if ((armor || workFactor) && o.command != Command::Protect)
        throw UsageError("--armor y --work-factor son solo de protect");
    if (o.command != Command::Run && !o.passwordFile && !o.passwordStdin)
        throw UsageError("protect y unprotect necesitan --password-file o --password-stdin");
    o.armor = armor;
    o.workFactor = workFactor.value_or(protect::kDefaultWorkFactor);
    o.input = positional[1];
    o.output = positional[2];
    if (o.passwordStdin && o.input == "-")
        throw UsageError("la entrada estándar no puede dar a la vez la contraseña y el texto");
    return o;
}

} // namespace sigilo::cli
