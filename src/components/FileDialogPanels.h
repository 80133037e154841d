#pragma once
// The program's save and open panels: a modal, non-native QFileDialog over the active window.
#include "platform/FilePanels.h"

namespace vl {

class FileDialogPanels final : public FilePanelPresenter {
public:
    std::optional<QString> runSave(const SavePanelRequest& request) override;
    std::optional<QString> runOpen(const OpenPanelRequest& request) override;
    // The dialog's name filters for the offered types: one line naming them all.
    static QStringList nameFilters(const QList<FileType>& types);
};

} // namespace vl
