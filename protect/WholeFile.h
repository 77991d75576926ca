#pragma once

#include "protect/Age.h"
#include "protect/AgeIo.h"
#include "protect/SecureBytes.h"

#include <cstddef>
#include <string_view>

// A protected file held whole in memory, given to the streaming parts.
namespace sigilo::protect {

// Gives bytes as a source; the bytes must outlive it.
Source SourceOver(std::string_view bytes);

// All that r gives of a file of fileSize bytes.
SecureBytes ReadWhole(Reader& r, std::size_t fileSize);

} // namespace sigilo::protect
