#pragma once

#include "LineCipher.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sigilo {

// The document's lines as the run sees them. Writes are staged: nothing the
// user can see changes until Commit, which applies every write as one change
// or throws and leaves the document as it was.
class LineStore {
public:
    virtual ~LineStore() = default;
    [[nodiscard]] virtual std::size_t LineCount() const = 0;
    // Lines are read in increasing order, each once, before it is written.
    [[nodiscard]] virtual std::string ReadLine(std::size_t index) = 0;
    virtual void WriteLine(std::size_t index, std::string line) = 0;
    virtual void Commit() = 0;
};

// The progress window as the run sees it. Texts are UTF-8.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void SetLabel(std::string_view text) = 0;
    virtual void SetPosition(int position) = 0;
    [[nodiscard]] virtual int Position() const = 0;
    virtual void SetPercentText(std::string_view text) = 0;
    virtual void Repaint() = 0;
};

enum class RunKind { Encrypt, Decrypt };

inline constexpr std::string_view kEncryptLabel = "Sigilo está encriptando el texto. Espere por favor...";
inline constexpr std::string_view kDecryptLabel = "Sigilo está desencriptando el texto. Espere...";

struct RunResult {
    bool ok = true;
    std::string error; // why it failed, for the error box
};

// Per-cent shown after line `done` of `total`: done / total * 100, rounded to
// the nearest integer, an exact half to the even one.
[[nodiscard]] int ProgressPosition(std::uint64_t done, std::uint64_t total);

// Passes the cipher over every line of the store. The progress view is told
// only when the shown per-cent changes. On failure nothing is committed.
RunResult RunDocument(RunKind kind, const LineCipher& cipher, LineStore& store, ProgressView& view);

// A store over a vector of all of a document's lines (see FileForm.h); the
// empty line after a final break is kept and not passed to the cipher.
class VectorLineStore final : public LineStore {
public:
    explicit VectorLineStore(std::vector<std::string>& lines) : lines_(lines) {}
    [[nodiscard]] std::size_t LineCount() const override;
    [[nodiscard]] std::string ReadLine(std::size_t index) override { return lines_.at(index); }
    void WriteLine(std::size_t index, std::string line) override;
    void Commit() override;

private:
    std::vector<std::string>& lines_;
    std::vector<std::string> staged_;
};

} // namespace sigilo
