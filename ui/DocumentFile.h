#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace sigilo::ui {

// Files larger than this are refused on opening: the editor could not hold them.
inline constexpr qint64 kMaxDocumentBytes = qint64{256} << 20;

// Reads a whole file; on failure nothing and the reason in reason.
std::optional<QByteArray> LoadDocumentFile(const QString& path, QString& reason);

// Writes bytes through a temporary file beside path that replaces it only
// once complete; on failure the old file is as it was and reason says why.
bool SaveDocumentFile(const QString& path, std::string_view bytes, QString& reason);

} // namespace sigilo::ui
