#pragma once

namespace sigilo::protect {

// For a program that holds secrets: no core dumps, and no other process of
// the same user may attach to it or read its memory. Call at start.
void HardenProcess() noexcept;

} // namespace sigilo::protect
