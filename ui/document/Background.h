#pragma once

#include <functional>

class QWidget;

namespace sigilo::ui {

// Runs work on another thread (a key derivation takes seconds) while the
// windows go on painting with a busy cursor and take no input from the user
// (keys, clicks, drops) until it is done; a close request still reaches them.
// Rethrows what work threw.
void RunInBackground(QWidget* window, const std::function<void()>& work);

} // namespace sigilo::ui
