#pragma once

#include "cipher/LineCipher.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sigilo {

// The document's lines as the run sees them. Writes are staged: nothing the
// user can see changes until Commit, which applies every write as one change
// or throws and leaves the document as it was.
class LineStore {
public:
    virtual ~LineStore() = default;
    [[nodiscard]] virtual std::size_t LineCount() const = 0;
    // Lines are read in increasing order, each once, before it is written.
    // What ReadLine gives stays valid until the next call.
    [[nodiscard]] virtual std::string_view ReadLine(std::size_t index) = 0;
    virtual void WriteLine(std::size_t index, std::string_view line) = 0;
    virtual void Commit() = 0;
};

// The progress window as the run sees it: told the per-cent done each time
// it changes.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void Show(int percent) = 0;
};

// A progress view that shows nothing.
class NoProgress final : public ProgressView {
public:
    void Show(int) override {}
};

enum class RunKind { Encrypt, Decrypt };

// Per-cent shown after line `done` of `total`: done / total * 100, rounded to
// the nearest integer, an exact half to the even one.
[[nodiscard]] int ProgressPosition(std::uint64_t done, std::uint64_t total);

// Passes the cipher over every line of the store. Whatever the store throws
// goes through, and then nothing is committed.
void RunDocument(RunKind kind, const LineCipher& cipher, LineStore& store, ProgressView& view);

// A document that is not held whole: its lines come one by one, and each is
// given back changed before the next is asked for.
class LineStream {
public:
    virtual ~LineStream() = default;
    // The next line into line (its buffer is reused); false at the end.
    virtual bool Next(std::string& line) = 0;
    virtual void Put(std::string_view line) = 0;
};

// Passes the cipher over every line of the stream, in place in one buffer,
// so that no more than the longest line is held. With the line count known
// (total), the view is told the per-cent as RunDocument tells it; lines past
// total (the empty one after a final break) move nothing.
void RunStream(RunKind kind, const LineCipher& cipher, LineStream& lines, std::size_t total, ProgressView& view);

} // namespace sigilo
