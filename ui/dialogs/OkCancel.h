#pragma once

class QDialog;
class QDialogButtonBox;

namespace sigilo::ui {

// The OK and Cancel buttons of box, so named whatever the desktop's language:
// OK, the default, accepts it; Cancel rejects it.
QDialogButtonBox* OkCancel(QDialog* box);

} // namespace sigilo::ui
