#pragma once

#include <QAbstractFileIconProvider>

namespace sigilo::ui {

// Icons and type names for the file dialogs from what a file is (folder or
// not), never from its contents: Qt's own provider reads the first bytes of
// files to guess their type, and reading a pipe or a device such as
// /proc/kmsg would hang the dialog. Where the desktop has no icon theme,
// the style's own icons, never a null one (which the dialog would scale).
class FileIcons final : public QAbstractFileIconProvider {
public:
    [[nodiscard]] QIcon icon(IconType type) const override;
    [[nodiscard]] QIcon icon(const QFileInfo& info) const override;
    [[nodiscard]] QString type(const QFileInfo& info) const override;
};

} // namespace sigilo::ui
