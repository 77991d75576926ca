#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace sigilo::protect {

// Where output bytes go, and where input bytes come from (0 at the end).
using Sink = std::function<void(std::string_view)>;
using Source = std::function<std::size_t(char*, std::size_t)>;

} // namespace sigilo::protect
