/*
 * Stores the descriptor it writes and the one, if any, it owns.
 */
#include "cli/DirectStream.h"

#include <utility>

namespace sigilo::cli {

DirectStream::DirectStream(std::string name, int fd, Fd own) : Output(std::move(name)), fd_(fd), own_(std::move(own)) {}

} // namespace sigilo::cli
