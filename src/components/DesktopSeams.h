#pragma once
// Puts the program's own file panels, printer and sound output behind their seams. The application
// calls this once at start-up, after the QApplication exists; tests do not, and install fakes instead.
namespace vl {

void installDesktopSeams();

} // namespace vl
