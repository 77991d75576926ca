#pragma once

#include <functional>

class QWidget;

namespace sigilo::ui {

// Runs work on another thread (a key derivation takes seconds) while the
// window goes on painting with a busy cursor and holds the user's input until
// it is done. Rethrows what work threw.
void RunInBackground(QWidget* window, const std::function<void()>& work);

} // namespace sigilo::ui
