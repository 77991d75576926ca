#include "SigiloCli.h"

#include "CipherRun.h"
#include "FileForm.h"
#include "LineCipher.h"
#include "Password.h"
#include "SecureErase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    CliError(const std::string& file, const std::string& why)
        : std::runtime_error(file + ": " + why), cause(why)
    {
    }
    std::string cause;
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

// Reads up to size bytes, fewer only at the end.
std::size_t ReadSome(int fd, char* to, std::size_t size, const std::string& name)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t r = ::read(fd, to + done, size - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw CliError(name, Cause(errno));
        }
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

// The input, read twice when it is a file: once to count its lines, once
// line by line for the run, so that only a small buffer is ever held. A pipe
// cannot be read twice and is held whole instead.
class Input {
public:
    Input(int fd, std::string name) : fd_(fd), name_(std::move(name))
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            throw CliError(name_, Cause(errno));
        if (S_ISDIR(st.st_mode))
            throw CliError(name_, Cause(EISDIR));
        seekable_ = S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) == 0;
        if (seekable_) {
            std::string chunk(kChunk, '\0');
            LineCounter counter;
            while (const std::size_t got = ReadSome(fd_, chunk.data(), chunk.size(), name_)) {
                counter.Add(std::string_view(chunk.data(), got));
                size_ += got;
            }
            lines_ = counter.Count();
            if (::lseek(fd_, 0, SEEK_SET) != 0)
                throw CliError(name_, Cause(errno));
        } else {
            char buf[1 << 16];
            while (const std::size_t got = ReadSome(fd_, buf, sizeof buf, name_))
                whole_.append(buf, got);
            size_ = whole_.size();
            lines_ = CountLines(whole_);
        }
    }

    [[nodiscard]] std::size_t Size() const { return size_; }
    [[nodiscard]] std::size_t Lines() const { return lines_; }
    [[nodiscard]] const std::string& Name() const { return name_; }

    // The bytes once more, from the start.
    StreamDocumentReader::Source Source()
    {
        if (seekable_)
            return [this](char* to, std::size_t size) { return ReadSome(fd_, to, size, name_); };
        return [this](char* to, std::size_t size) {
            const std::size_t n = std::min(size, whole_.size() - taken_);
            std::memcpy(to, whole_.data() + taken_, n);
            taken_ += n;
            return n;
        };
    }

    static constexpr std::size_t kChunk = std::size_t{1} << 20;

private:
    int fd_;
    std::string name_;
    bool seekable_ = false;
    std::size_t size_ = 0;
    std::size_t lines_ = 0;
    std::string whole_;
    std::size_t taken_ = 0;
};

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

// Where the output goes: a temporary file beside the target that replaces
// it only once complete, or standard output. Until Commit, nothing of it is
// seen: the temporary file is removed, and standard output gets its bytes
// only at the end.
class Output {
public:
    explicit Output(const std::string& path, int stdoutFd) : path_(path)
    {
        if (path == "-") {
            fd_ = stdoutFd;
            return;
        }
        namespace fs = std::filesystem;
        const fs::path target(path);
        std::error_code ec;
        if (fs::is_directory(target, ec))
            throw CliError(path, Cause(EISDIR));
        const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
        std::string name = ".";
        name += target.filename().string();
        name += ".sigilo-XXXXXX";
        temp_ = (dir / name).string();
        fd_ = ::mkstemp(temp_.data());
        if (fd_ < 0) {
            temp_.clear();
            throw CliError(path, Cause(errno));
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output()
    {
        if (!temp_.empty()) {
            ::close(fd_);
            ::unlink(temp_.c_str());
        }
    }

    [[nodiscard]] bool Streams() const { return !temp_.empty(); }

    // Only for the temporary file; standard output is written by Commit.
    void Write(std::string_view data) { WriteAll(fd_, data, path_); }

    void Commit(std::string_view rest)
    {
        if (!Streams()) {
            WriteAll(fd_, rest, "salida estándar");
            return;
        }
        Write(rest);
        struct stat st {};
        mode_t mode = 0;
        if (::stat(path_.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)
            throw CliError(path_, Cause(errno));
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            throw CliError(path_, Cause(errno));
        if (::rename(temp_.c_str(), path_.c_str()) != 0)
            throw CliError(path_, Cause(errno));
        temp_.clear();
    }

private:
    std::string path_;
    std::string temp_;
    int fd_ = -1;
};

// Reads lines from the input as the run asks for them and writes the
// results out as they come, so neither document is held whole.
class StreamLineStore final : public LineStore {
public:
    StreamLineStore(Input& input, Output& output)
        : input_(input), reader_(input.Source(), Input::kChunk), output_(output)
    {
        writer_.Reserve(output.Streams() ? kFlush + (kFlush >> 2) : input.Size() + input.Size() / 32 + 16);
    }
    [[nodiscard]] std::size_t LineCount() const override { return input_.Lines(); }
    std::string ReadLine(std::size_t index) override
    {
        if (index != next_)
            throw std::logic_error("lines must be read in order");
        bool got = false;
        try {
            got = reader_.Next(line_);
        } catch (const CliError& e) {
            throw std::runtime_error(e.cause); // the run's failure names the file itself
        }
        if (!got)
            throw std::runtime_error("el archivo cambió mientras se leía");
        ++next_;
        return line_;
    }
    void WriteLine(std::size_t, std::string line) override
    {
        writer_.AddLine(line);
        if (output_.Streams() && writer_.Bytes().size() >= kFlush) {
            output_.Write(writer_.Bytes());
            writer_.Drain();
        }
    }
    void Commit() override {}
    // Writes what is left, the empty line after a final break, and lets the
    // output replace its target.
    void Finish()
    {
        std::size_t rest = 0;
        while (reader_.Next(line_)) {
            // Only that empty line may follow the counted ones.
            if (++rest > 1 || !line_.empty())
                throw CliError(input_.Name(), "el archivo cambió mientras se leía");
            writer_.AddLine(line_);
        }
        output_.Commit(writer_.Bytes());
    }

private:
    static constexpr std::size_t kFlush = std::size_t{1} << 20;
    Input& input_;
    StreamDocumentReader reader_;
    DocumentWriter writer_;
    Output& output_;
    std::string line_;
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

        std::optional<Fd> file;
        if (o.input != "-")
            file.emplace(OpenForReading(o.input));
        Input input(file ? file->get() : s.in, DisplayName(o.input));

        Output output(o.output, s.out);
        StreamLineStore store(input, output);
        std::optional<TerminalProgress> bar;
        NoProgress none;
        if (input.Size() >= kProgressThreshold && ::isatty(s.err))
            bar.emplace(s.err);
        ProgressView& view = bar ? static_cast<ProgressView&>(*bar) : none;
        const RunResult result = RunDocument(o.kind, cipher, store, view);
        bar.reset();
        if (!result.ok)
            throw CliError(DisplayName(o.input), result.error);
        store.Finish();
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
