/*
 * Turns sigilo-cli's words into Options, and builds the usage lines that a UsageError carries.
 * ParseArgs reads every word first: it sorts options from names and keeps only the first problem
 * it meets. It then returns at once for --help or --version. Otherwise it maps the command word
 * and checks the counts and combinations, throwing a UsageError built from UsageLine(command).
 * UsageLine needs no state: it re-reads the synopsis of kUsage each time it is called.
 */
#include "cli/Args.h"

namespace sigilo::cli {

// UsageLine parses the lines before the first blank line, so each must keep "sigilo-cli " followed
// by its command words, joined by '|' and ended by a space. The text after the blank line is free.
const std::string_view kUsage =
    "Uso: sigilo-cli encrypt|decrypt [--password-file ARCHIVO | --password-stdin] [--utf8] ENTRADA SALIDA\n"
    "     sigilo-cli protect (--password-file ARCHIVO | --password-stdin) [--armor] [--work-factor N] ENTRADA SALIDA\n"
    "     sigilo-cli unprotect (--password-file ARCHIVO | --password-stdin) ENTRADA SALIDA\n"
    "     sigilo-cli protect (-r DESTINATARIO | -R ARCHIVO)... [--armor] ENTRADA SALIDA\n"
    "     sigilo-cli unprotect (-i ARCHIVO-DE-CLAVES)... [--password-file ARCHIVO | --password-stdin] ENTRADA SALIDA\n"
    "     sigilo-cli keygen [-o ARCHIVO] [--protect [--password-file ARCHIVO | --password-stdin] [--armor] "
    "[--work-factor N]]\n"
    "     sigilo-cli recipient [--password-file ARCHIVO | --password-stdin] ARCHIVO-DE-CLAVES\n"
    "\n"
    "Encripta o desencripta un documento de Sigilo línea a línea, igual que la\n"
    "ventana del programa: lee ENTRADA como lo hace Abrir y escribe SALIDA como\n"
    "lo hace Guardar. Un '-' en lugar de ENTRADA o SALIDA es la entrada o la\n"
    "salida estándar. Las opciones van antes de ENTRADA: desde ENTRADA, y tras\n"
    "«--», cada palabra es un nombre de archivo.\n"
    "\n"
    "Los archivos son de Windows-1252, como los que se cambian con otras copias\n"
    "de Sigilo; con --utf8, de UTF-8: se rechaza uno que no es UTF-8 válido,\n"
    "diciendo dónde falla, y un texto con caracteres que no son de Windows-1252,\n"
    "los únicos que cifra Sigilo. Nunca se adivina: un texto cifrado puede\n"
    "parecer UTF-8.\n"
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
    "Con claves (las de age): protect -r protege para un destinatario (age1...), -R\n"
    "para los de un archivo, uno por línea; cada uno lo abre solo. unprotect -i lo\n"
    "abre con las claves privadas de un archivo como el de age-keygen, sin proteger\n"
    "o protegido con frase de paso (la de --password-file o --password-stdin, o la\n"
    "que se pida en el terminal). keygen escribe una clave nueva en ARCHIVO (modo\n"
    "0600; nunca sustituye uno que ya existe) o en la salida estándar, y su\n"
    "destinatario en la salida de errores; con --protect, protegida con una frase\n"
    "de paso, que en el terminal se pide dos veces. recipient escribe el\n"
    "destinatario de cada clave de ARCHIVO-DE-CLAVES, como «age-keygen -y».\n"
    "\n"
    "  --help      muestra esta ayuda\n"
    "  --version   muestra la versión\n"
    "\n"
    "Estado de salida: 0 hecho, 1 error, 2 uso incorrecto, 3 frase de paso\n"
    "incorrecta, 4 documento protegido dañado o alterado, 5 documento que no está\n"
    "protegido para ninguna de las claves dadas.\n";

namespace {

// The synopsis: kUsage up to its first empty line.
std::string_view Synopsis() { return kUsage.substr(0, kUsage.find("\n\n") + 1); }

// What a synopsis line shows after "sigilo-cli ", and its command words.
std::string_view AfterName(std::string_view line)
{
    // Lines without the name give an empty view, which UsageLine then skips.
    constexpr std::string_view kName = "sigilo-cli ";
    const auto at = line.find(kName);
    return at == std::string_view::npos ? std::string_view() : line.substr(at + kName.size());
}

// Splits words at '|' and compares each piece exactly. For example, words "encrypt|decrypt" with
// command "decrypt" fails on "encrypt" and matches on "decrypt"; empty words give false.
bool Names(std::string_view words, std::string_view command)
{
    while (!words.empty()) {
        const auto bar = words.find('|');
        if (words.substr(0, bar) == command)
            return true;
        words = bar == std::string_view::npos ? std::string_view() : words.substr(bar + 1);
    }
    return false;
}

} // namespace

// For a matching command, every synopsis line it heads is kept, the first after "Uso:" and the
// others indented. For an empty or unknown command, each distinct command word is joined into one
// line instead: "encrypt|decrypt|protect|unprotect|keygen|recipient".
std::string UsageLine(std::string_view command)
{
    std::string own; // the command's lines, where it has more than one
    std::string all;
    std::string_view rest = Synopsis();
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view shown = AfterName(rest.substr(0, end));
        // Synopsis() keeps the newline that ends its last line, so end is never npos here and the
        // loop moves forward.
        rest = rest.substr(end + 1);
        const std::string_view words = shown.substr(0, shown.find(' '));
        // Skips a line with no name, or one whose first word is an option.
        if (words.empty() || words.front() == '-')
            continue;
        if (!command.empty() && Names(words, command)) {
            own += own.empty() ? "Uso: sigilo-cli " : "     sigilo-cli ";
            own += shown;
            own += '\n';
        }
        // protect and unprotect each head two lines; their word is already in all the second time,
        // so it is not added again.
        if (Names(all, words)) // a command with a second line
            continue;
        if (!all.empty())
            all += '|';
        all += words;
    }
    if (!own.empty())
        return own;
    return "Uso: sigilo-cli " + all + " ... («sigilo-cli --help» da el uso de cada orden)\n";
}

Options ParseArgs(const std::vector<std::string>& args)
{
    Options o;
    bool armor = false;
    bool help = false;
    bool version = false;
    bool namesOnly = false;
    std::optional<int> workFactor;
    // Only the first refusal is kept and thrown after the help check, so "--bogus --help" still
    // gives the help.
    std::optional<std::string> problem; // the first, said once the command is known
    std::vector<std::string> positional;
    std::vector<std::string> outputs; // keygen -o
    const auto refuse = [&problem](std::string reason) {
        if (!problem)
            problem = std::move(reason);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // From INPUT on (the command and INPUT seen), or after "--", a name.
        if (namesOnly || positional.size() >= 2 || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
        } else if (a == "--") {
            namesOnly = true;
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--password-file") {
            // Without a following word, --password-file is refused; the word that follows is taken
            // as is, even when it begins with '-'.
            if (i + 1 == args.size())
                refuse("falta el archivo de --password-file");
            else
                o.passwordFile = args[++i];
        } else if (a == "--password-stdin") {
            o.passwordStdin = true;
        } else if (a == "--utf8") {
            o.utf8 = true;
        } else if (a == "-r" || a == "-R" || a == "-i" || a == "-o") {
            if (i + 1 == args.size()) {
                refuse("falta el valor de " + a);
                continue;
            }
            const std::string& value = args[++i];
            (a == "-r"   ? o.recipients
             : a == "-R" ? o.recipientFiles
             : a == "-i" ? o.identityFiles
                         : outputs)
                .push_back(value);
        } else if (a == "--protect") {
            o.protectKey = true;
        } else if (a == "--armor") {
            armor = true;
        } else if (a == "--work-factor") {
            if (i + 1 == args.size()) {
                refuse("falta el número de --work-factor");
                continue;
            }
            const std::string& n = args[++i];
            // At most two digits, so std::stoi can neither throw nor overflow here; "08" gives 8,
            // which is below the minimum and is refused.
            const bool digits = !n.empty() && n.size() <= 2 && n.find_first_not_of("0123456789") == std::string::npos;
            const int value = digits ? std::stoi(n) : 0;
            if (!digits || value < protect::kMinWorkFactor || value > protect::kMaxWorkFactor)
                refuse("--work-factor va de 10 a 22");
            else
                workFactor = value;
        } else {
            refuse("opción desconocida: " + a);
        }
    }
    // Help and version are returned before any other check, so a missing or wrong command does not
    // matter for them.
    if (help || version) {
        o.command = help ? Command::Help : Command::Version;
        return o;
    }
    // With no names at all, the command is empty; Options keeps Command::Run, and the count check
    // below refuses it.
    const std::string command = positional.empty() ? std::string() : positional[0];
    const auto fail = [&command](const std::string& reason) { return UsageError(reason, UsageLine(command)); };
    if (problem)
        throw fail(*problem);
    // encrypt and decrypt leave command as Run and choose only kind.
    if (command == "encrypt")
        o.kind = RunKind::Encrypt;
    else if (command == "decrypt")
        o.kind = RunKind::Decrypt;
    else if (command == "protect")
        o.command = Command::Protect;
    else if (command == "unprotect")
        o.command = Command::Unprotect;
    else if (command == "keygen")
        o.command = Command::Keygen;
    else if (command == "recipient")
        o.command = Command::Recipient;
    else if (!command.empty())
        throw fail("orden desconocida: " + command + " (encrypt, decrypt, protect, unprotect, keygen o recipient)");
    // keygen takes only its command word; the key file comes from -o.
    if (o.command == Command::Keygen && positional.size() != 1)
        throw fail("keygen no toma ENTRADA ni SALIDA; el archivo de la clave se da con -o");
    if (o.command == Command::Recipient && positional.size() != 2)
        throw fail("recipient toma un ARCHIVO-DE-CLAVES");
    // Run, Protect and Unprotect need exactly the command, INPUT and OUTPUT.
    if (o.command != Command::Keygen && o.command != Command::Recipient && positional.size() != 3)
        throw fail("se esperan una orden, ENTRADA y SALIDA");
    // Only encrypt and decrypt keep Command::Run, so this limits --utf8 to them.
    if (o.utf8 && o.command != Command::Run)
        throw fail("--utf8 es solo de encrypt y decrypt");
    if (o.passwordFile && o.passwordStdin)
        throw fail("--password-file y --password-stdin no van juntas");
    const bool passphrase = o.passwordFile || o.passwordStdin;
    const bool recipients = !o.recipients.empty() || !o.recipientFiles.empty();
    if (recipients && o.command != Command::Protect)
        throw fail("-r y -R son solo de protect");
    if (!o.identityFiles.empty() && o.command != Command::Unprotect)
        throw fail("-i es solo de unprotect");
    if ((!outputs.empty() || o.protectKey) && o.command != Command::Keygen)
        throw fail("-o y --protect son solo de keygen");
    if (o.command == Command::Keygen) {
        // For keygen, the passphrase options are only for --protect.
        if ((passphrase || armor || workFactor) && !o.protectKey)
            throw fail("keygen toma una frase de paso, --armor o --work-factor solo con --protect");
    } else if ((armor || workFactor) && o.command != Command::Protect) {
        throw fail("--armor y --work-factor son solo de protect");
    }
    if (workFactor && recipients)
        throw fail("--work-factor es de la frase de paso, no de -r ni de -R");
    // passphrase == recipients is true both when both are given and when neither is, and the
    // message is chosen by which case it is.
    if (o.command == Command::Protect && passphrase == recipients)
        throw fail(passphrase ? "protect toma una frase de paso o destinatarios, no las dos cosas"
                              : "protect necesita --password-file o --password-stdin, o bien -r o -R");
    if (o.command == Command::Unprotect && !passphrase && o.identityFiles.empty())
        throw fail("unprotect necesita --password-file o --password-stdin, o bien -i");
    o.armor = armor;
    // Without --work-factor, the default is set whatever the command is.
    o.workFactor = workFactor.value_or(protect::kDefaultWorkFactor);
    if (o.command == Command::Keygen) {
        // The last -o wins; without one the key goes to "-", standard output.
        o.output = outputs.empty() ? "-" : outputs.back();
        return o;
    }
    o.input = positional[1];
    // With --password-stdin, the password's line is read from standard input, so the text cannot
    // also come from there.
    if (o.passwordStdin && o.input == "-")
        throw fail("la entrada estándar no puede dar a la vez la contraseña y el texto");
    // recipient has only two names; its output stays empty.
    if (o.command != Command::Recipient)
        o.output = positional[2];
    return o;
}

} // namespace sigilo::cli
