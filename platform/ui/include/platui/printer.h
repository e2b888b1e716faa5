// Printers for the page engine on Qt's QPrinter: a PDF file, a printer by name, or the one the
// user picks in the system's Print dialog.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "plat/print_device.h"

class QPainter;
class QWidget;

namespace platui {

// Sheet and unprintable border of a PDF printer.
struct PdfPage {
  double widthMm = 210, heightMm = 297;  // A4
  double borderMm = 5;                   // every side
  int resolution = 600;
};

// Prints into the file. The file appears only when the document ends complete: until then the
// output goes to a temporary file beside it, which an abort or a failure removes.
// A PDF file as the printer, which tests read back.
std::unique_ptr<plat::PrintDevice> OpenPdfPrinterForTesting(const std::string& path, const PdfPage& page = {});
// The printer of that name; null when there is none.
std::unique_ptr<plat::PrintDevice> OpenNamedPrinter(const std::string& name);

// The painter of a printer opened here while its document runs, for printouts that draw
// pictures; null for any other device.
QPainter* PrintPainter(plat::PrintDevice* dc);

// The system's Print dialog; null when the user cancels. hideSelection hides the choice to print
// a selection.
std::unique_ptr<plat::PrintDevice> RunPrintDialog(QWidget* owner, bool hideSelection);
// Tests answer instead of the dialog (an empty handler brings it back).
using PrintDialogHandler = std::function<std::unique_ptr<plat::PrintDevice>(QWidget* owner)>;
void SetPrintDialogHandlerForTesting(PrintDialogHandler handler);

}  // namespace platui
