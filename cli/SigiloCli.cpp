#include "SigiloCli.h"

#include "CipherRun.h"
#include "FileForm.h"
#include "LineCipher.h"
#include "Password.h"
#include "SecureErase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace sigilo {
namespace {

constexpr std::string_view kUsage =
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

// Inputs at least this large get a progress bar on a terminal.
constexpr std::size_t kProgressThreshold = 8u << 20;

// A failure with the file it concerns; turned into one line on stderr.
struct CliError : std::runtime_error {
    CliError(const std::string& file, const std::string& cause)
        : std::runtime_error(file + ": " + cause)
    {
    }
};

std::string Cause(int err) { return std::strerror(err); }

std::string DisplayName(const std::string& path) { return path == "-" ? "entrada estándar" : path; }

void WriteAll(int fd, std::string_view data, const std::string& name)
{
    while (!data.empty()) {
        const ssize_t w = ::write(fd, data.data(), data.size());
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw CliError(name, Cause(errno));
        }
        data.remove_prefix(static_cast<std::size_t>(w));
    }
}

void Print(int fd, std::string_view text)
{
    try {
        WriteAll(fd, text, "stderr");
    } catch (const CliError&) {
        // Nowhere left to report to.
    }
}

std::string ReadAll(int fd, const std::string& name)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw CliError(name, Cause(errno));
    if (S_ISDIR(st.st_mode))
        throw CliError(name, Cause(EISDIR));
    std::string data;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    while (true) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw CliError(name, Cause(errno));
        }
        if (r == 0)
            return data;
        data.append(buf, static_cast<std::size_t>(r));
    }
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

int OpenForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw CliError(path, Cause(errno));
    return fd;
}

// The first line of fd, without its line break. Reads one byte at a time so
// nothing after the line is taken from a pipe.
std::string ReadFirstLine(int fd, const std::string& name)
{
    // Enough for 255 characters of up to four UTF-8 bytes and a CR.
    constexpr std::size_t kLimit = kMaxPasswordLength * 4 + 1;
    std::string line;
    line.reserve(kLimit + 1);
    char c = 0;
    while (true) {
        const ssize_t r = ::read(fd, &c, 1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            SecureErase(line);
            throw CliError(name, Cause(err));
        }
        if (r == 0 || c == '\n')
            break;
        if (line.size() > kLimit) {
            SecureErase(line);
            SecureErase(&c, 1);
            throw CliError(name, std::string(PasswordStatusText(PasswordStatus::TooLong)));
        }
        line.push_back(c);
    }
    SecureErase(&c, 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Reads and converts the password; the raw text is wiped before returning.
void ReadPassword(int fd, const std::string& name, std::string& password)
{
    std::string raw = ReadFirstLine(fd, name);
    const PasswordStatus status = PasswordFromUtf8(raw, password);
    SecureErase(raw);
    if (status != PasswordStatus::Ok)
        throw CliError(name, std::string(PasswordStatusText(status)));
}

// Reads lines straight from the file's bytes and writes results straight
// into the output, so no copy of the whole document is held in between.
class StreamLineStore final : public LineStore {
public:
    explicit StreamLineStore(std::string_view input) : reader_(input), count_(CountLines(input))
    {
        writer_.Reserve(input.size() + input.size() / 32 + 16);
    }
    [[nodiscard]] std::size_t LineCount() const override { return count_; }
    std::string ReadLine(std::size_t index) override
    {
        if (index != next_ || !reader_.Next(line_))
            throw std::logic_error("lines must be read in order");
        ++next_;
        return line_;
    }
    void WriteLine(std::size_t, std::string line) override { writer_.AddLine(line); }
    void Commit() override {}
    // The output once the run is done: the lines it did not touch (the empty
    // line after a final break) follow the written ones.
    std::string Finish()
    {
        while (reader_.Next(line_))
            writer_.AddLine(line_);
        return writer_.Take();
    }

private:
    DocumentReader reader_;
    DocumentWriter writer_;
    std::string line_;
    std::size_t count_;
    std::size_t next_ = 0;
};

class TerminalProgress final : public ProgressView {
public:
    explicit TerminalProgress(int fd) : fd_(fd) {}
    ~TerminalProgress() override
    {
        if (drawn_)
            Print(fd_, "\n");
    }
    void SetLabel(std::string_view) override {}
    void SetPosition(int position) override { position_ = position; }
    [[nodiscard]] int Position() const override { return position_; }
    void SetPercentText(std::string_view text) override { text_ = text; }
    void Repaint() override
    {
        constexpr int kWidth = 40;
        const int filled = position_ * kWidth / 100;
        std::string bar = "\rsigilo-cli [";
        bar.append(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kWidth - filled), '.');
        bar += "] " + text_;
        Print(fd_, bar);
        drawn_ = true;
    }

private:
    int fd_;
    int position_ = 0;
    std::string text_;
    bool drawn_ = false;
};

class NoProgress final : public ProgressView {
public:
    void SetLabel(std::string_view) override {}
    void SetPosition(int position) override { position_ = position; }
    [[nodiscard]] int Position() const override { return position_; }
    void SetPercentText(std::string_view) override {}
    void Repaint() override {}

private:
    int position_ = 0;
};

// Writes data to path through a temporary file in the same folder that
// replaces path only once it is complete.
void WriteFileAtomically(const std::string& path, std::string_view data)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    if (fs::is_directory(target, ec))
        throw CliError(path, Cause(EISDIR));
    std::string tmpl = (dir / ("." + target.filename().string() + ".sigilo-XXXXXX")).string();
    Fd fd(::mkstemp(tmpl.data()));
    if (fd.get() < 0)
        throw CliError(path, Cause(errno));
    try {
        struct stat st {};
        mode_t mode = 0;
        if (::stat(path.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(fd.get(), mode) != 0)
            throw CliError(path, Cause(errno));
        WriteAll(fd.get(), data, path);
        if (::fsync(fd.get()) != 0)
            throw CliError(path, Cause(errno));
        if (::close(fd.release()) != 0)
            throw CliError(path, Cause(errno));
        if (::rename(tmpl.c_str(), path.c_str()) != 0)
            throw CliError(path, Cause(errno));
    } catch (...) {
        ::unlink(tmpl.c_str());
        throw;
    }
}

struct Options {
    RunKind kind = RunKind::Encrypt;
    std::optional<std::string> passwordFile;
    bool passwordStdin = false;
    std::string input;
    std::string output;
};

// Fills options; returns a usage complaint, or nothing when the words are fine.
std::optional<std::string> ParseArgs(const std::vector<std::string>& args, Options& o)
{
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--password-file") {
            if (i + 1 == args.size())
                return "falta el archivo de --password-file";
            o.passwordFile = args[++i];
        } else if (a == "--password-stdin") {
            o.passwordStdin = true;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return "opción desconocida: " + a;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3)
        return "se esperan una orden, ENTRADA y SALIDA";
    if (positional[0] == "encrypt")
        o.kind = RunKind::Encrypt;
    else if (positional[0] == "decrypt")
        o.kind = RunKind::Decrypt;
    else
        return "orden desconocida: " + positional[0] + " (encrypt o decrypt)";
    if (o.passwordFile && o.passwordStdin)
        return "--password-file y --password-stdin no van juntas";
    o.input = positional[1];
    o.output = positional[2];
    if (o.passwordStdin && o.input == "-")
        return "la entrada estándar no puede dar a la vez la contraseña y el texto";
    return std::nullopt;
}

int Run(const Options& o, CliStreams s)
{
    LineCipher cipher;
    std::string password;
    try {
        if (o.passwordFile) {
            Fd fd(OpenForReading(*o.passwordFile));
            ReadPassword(fd.get(), *o.passwordFile, password);
        } else if (o.passwordStdin) {
            ReadPassword(s.in, "entrada estándar", password);
        }
        if (o.passwordFile || o.passwordStdin) {
            if (password.empty()) {
                Print(s.err, "sigilo-cli: " + std::string(kBlankPasswordText) + "\n");
            } else {
                cipher.DeriveParityShifts(password);
                cipher.DeriveLineShifts(password);
            }
        }
        SecureErase(password);

        std::string input;
        if (o.input == "-") {
            input = ReadAll(s.in, DisplayName(o.input));
        } else {
            Fd fd(OpenForReading(o.input));
            input = ReadAll(fd.get(), o.input);
        }

        StreamLineStore store(input);
        std::optional<TerminalProgress> bar;
        NoProgress none;
        if (input.size() >= kProgressThreshold && ::isatty(s.err))
            bar.emplace(s.err);
        ProgressView& view = bar ? static_cast<ProgressView&>(*bar) : none;
        const RunResult result = RunDocument(o.kind, cipher, store, view);
        bar.reset();
        if (!result.ok)
            throw CliError(DisplayName(o.input), result.error);
        std::string output = store.Finish();
        input.clear();
        input.shrink_to_fit();

        if (o.output == "-")
            WriteAll(s.out, output, "salida estándar");
        else
            WriteFileAtomically(o.output, output);
        return 0;
    } catch (const std::bad_alloc&) {
        SecureErase(password);
        Print(s.err, "sigilo-cli: " + DisplayName(o.input) + ": no hay memoria suficiente\n");
    } catch (const std::exception& e) {
        SecureErase(password);
        Print(s.err, std::string("sigilo-cli: ") + e.what() + "\n");
    }
    return 1;
}

} // namespace

int CliMain(const std::vector<std::string>& args, CliStreams streams)
{
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            Print(streams.out, kUsage);
            return 0;
        }
        if (a == "--version") {
            Print(streams.out, "sigilo-cli " SIGILO_VERSION "\n");
            return 0;
        }
    }
    Options options;
    if (const auto complaint = ParseArgs(args, options)) {
        Print(streams.err, "sigilo-cli: " + *complaint + "\n" + std::string(kUsage.substr(0, kUsage.find('\n') + 1)));
        return 2;
    }
    return Run(options, streams);
}

} // namespace sigilo
