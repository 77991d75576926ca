#include "CipherRun.h"

#include "FileForm.h"

#include <new>
#include <stdexcept>

namespace sigilo {

namespace {

// num / den rounded to the nearest integer, an exact half to the even one.
template <typename T>
T RoundHalfEven(T num, T den)
{
    T q = num / den;
    const T twiceRem = (num % den) * 2;
    if (twiceRem > den || (twiceRem == den && q % 2 == 1))
        ++q;
    return q;
}

} // namespace

int ProgressPosition(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    if (done <= UINT64_MAX / 200) // the usual case, without 128-bit division
        return static_cast<int>(RoundHalfEven<std::uint64_t>(done * 100, total));
    return static_cast<int>(RoundHalfEven<unsigned __int128>(static_cast<unsigned __int128>(done) * 100, total));
}

RunResult RunDocument(RunKind kind, const LineCipher& cipher, LineStore& store, ProgressView& view)
{
    try {
        view.SetLabel(kind == RunKind::Encrypt ? kEncryptLabel : kDecryptLabel);
        const std::size_t n = store.LineCount();
        int lastSet = -1;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string line = store.ReadLine(i);
            store.WriteLine(i, kind == RunKind::Encrypt ? cipher.EncryptLine(line, i)
                                                        : cipher.DecryptLine(line, i));
            const int position = ProgressPosition(i, n);
            if (position != lastSet) {
                lastSet = position;
                view.SetPosition(position);
                view.SetPercentText(std::to_string(view.Position()) + " %");
                view.Repaint();
            }
        }
        if (n > 0)
            store.Commit();
        return {};
    } catch (const std::bad_alloc&) {
        return {false, "No hay memoria suficiente"};
    } catch (const std::exception& e) {
        return {false, e.what()};
    } catch (...) {
        return {false, "Error desconocido"};
    }
}

std::size_t VectorLineStore::LineCount() const { return sigilo::LineCount(lines_); }

void VectorLineStore::WriteLine(std::size_t index, std::string line)
{
    if (index != staged_.size())
        throw std::logic_error("lines must be written in order");
    staged_.push_back(std::move(line));
}

void VectorLineStore::Commit()
{
    if (staged_.size() > lines_.size())
        throw std::logic_error("more lines written than the document has");
    for (std::size_t i = 0; i < staged_.size(); ++i)
        lines_[i].swap(staged_[i]);
    staged_.clear();
}

} // namespace sigilo
