#pragma once

#include "document/FileForm.h"

#include <QByteArray>
#include <QString>

#include <string_view>

namespace sigilo::ui {

// Files larger than this are refused on opening: the editor could not hold them.
inline constexpr qint64 kMaxDocumentBytes = qint64{sigilo::kMaxDocumentBytes};

// Reads a whole file. Throws Failure (see Failure.h) with the reason.
[[nodiscard]] QByteArray LoadDocumentFile(const QString& path);

// Throws Failure with the reason when path could not be saved to: as a save
// does, a temporary file is made beside it, given the old file's access
// (CopyAccess) and taken away. Nothing changes.
void CheckDocumentFileWritable(const QString& path);

// Writes bytes through a temporary file beside path that replaces it only
// once complete, with the old file's group, permissions, ACL and extended
// attributes (CopyAccess). Throws Failure with the reason; the old file is
// as it was.
void SaveDocumentFile(const QString& path, std::string_view bytes);

} // namespace sigilo::ui
