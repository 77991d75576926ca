#pragma once

#include <functional>

class QWidget;

namespace sigilo::ui {

// Runs work on another thread (a key derivation takes seconds) while the
// windows go on painting with a busy cursor and take no input from the user
// (keys, clicks, drops) until it is done; a close request still reaches them.
// Rethrows what work threw.
void RunInBackground(QWidget* window, const std::function<void()>& work);

// Runs a key derivation for the window and returns once it is done,
// rethrowing what it threw (RunInBackground, or a test's own).
using KeyRunner = std::function<void(QWidget* window, const std::function<void()>& work)>;

// Runs work through run as a key derivation of its owner: busy is set and
// said(true) called meanwhile, and both undone however work ends.
void RunBusy(const KeyRunner& run, QWidget* window, bool& busy, const std::function<void(bool)>& said,
             const std::function<void()>& work);

} // namespace sigilo::ui
