#pragma once

#include "protect/AgeIo.h"
#include "protect/ByteReader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The ASCII armor (strict PEM) around an age file: its reader and its writer.
namespace sigilo::protect {

inline constexpr std::string_view kArmorEndLine = "-----END AGE ENCRYPTED FILE-----";

// True when bytes (the start of a file) are an armor's BEGIN line, alone on
// its line, after lines of white space (up to 1024 bytes of them, as age
// takes). After the END line, less than 1024 bytes of white space may follow.
[[nodiscard]] bool StartsArmored(std::string_view head);

// The binary file inside an armor, decoded line by line as it is read.
// Throws AgeError when the armor is not what it must be.
class ArmorSource {
public:
    explicit ArmorSource(std::shared_ptr<ByteReader> in);
    std::size_t operator()(char* to, std::size_t size);

private:
    bool NextLine();

    std::shared_ptr<ByteReader> in_;
    std::string decoded_;
    std::size_t pos_ = 0;
    bool begun_ = false;
    bool last_ = false; // the line read was the last one allowed
    bool done_ = false;
};

// The binary file: in itself, or decoded from the armor it starts with.
[[nodiscard]] std::shared_ptr<ByteReader> Unarmored(std::shared_ptr<ByteReader> in);

// Writes bytes as armor lines to a sink: the BEGIN line first, whole lines
// as they fill, the rest and the END line at Finish.
class ArmorWriter {
public:
    explicit ArmorWriter(Sink out);
    void Write(std::string_view bytes);
    void Finish();

private:
    Sink out_;
    std::string pending_; // bytes not yet a whole line
};

} // namespace sigilo::protect
