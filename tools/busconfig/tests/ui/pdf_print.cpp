/*
 * Captures a print command's output as a PDF by swapping in a printer handler and fixed clock
 * around the call.
 */
#include "pdf_print.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/print.h"
#include "platui/printer.h"
#include "recorder.h"

namespace bctest {

std::string PrintToPdf(const std::string& name, const std::function<void()>& print) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  core::SetPrintClock([] { return static_cast<std::time_t>(kPrintTime); });
  QDir().mkpath(ZVK_ARTIFACT_DIR);
  const std::string pdf = std::string(ZVK_ARTIFACT_DIR) + "/" + name + ".pdf";
  // A PDF left from an earlier run would pass the existence check below.
  std::remove(pdf.c_str());
  platui::SetPrintDialogHandlerForTesting([&pdf](QWidget*) { return platui::OpenPdfPrinterForTesting(pdf); });
  print();
  // The handler holds a reference to the local pdf, so it must not outlive this call.
  platui::SetPrintDialogHandlerForTesting({});
  core::SetPrintClock(nullptr);
  return QFile::exists(QString::fromStdString(pdf)) ? pdf : std::string();
}

void RenderFirstPage(const std::string& pdf, const std::string& name) {
  // With -singlefile, pdftoppm adds no page number to the name.
  Shell("pdftoppm -png -r 80 -f 1 -l 1 -singlefile '" + pdf + "' '" + std::string(ZVK_ARTIFACT_DIR) + "/" + name + "'");
}

}  // namespace bctest
