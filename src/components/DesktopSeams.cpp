/*
 * Hands the desktop's file panels, printer and sound output to three static setters.
 */
#include "components/DesktopSeams.h"

#include "components/DocumentPrinter.h"
#include "components/FileDialogPanels.h"
#include "platform/FilePanels.h"
#include "platform/Printer.h"
#include "platform/SoundOutput.h"
#include "utilities/SoundEffects.h"

#include <memory>

namespace vl {

void installDesktopSeams() {
    // Static, so the pointers handed out below stay valid after this returns.
    static FileDialogPanels panels;
    static SystemPrinter printer;
    FilePanels::setPresenter(&panels);
    Printer::setBackend(&printer);
    SoundEffects::setOutput(std::make_shared<SystemSoundOutput>());
}

} // namespace vl
