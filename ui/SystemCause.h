#pragma once

#include <QString>

namespace sigilo::ui {

// The system's reason for a failure, as shown on an error box's second line:
// the common causes in Spanish, anything else as the system said it.
[[nodiscard]] QString SpanishCause(const QString& systemText);

} // namespace sigilo::ui
