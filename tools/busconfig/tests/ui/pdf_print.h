// The configurators' printouts in tests: the window's Print command answered by a PDF printer
// in the build's artifacts folder, with the clock fixed and the zone UTC.
#pragma once
#include <functional>
#include <string>

namespace bctest {

inline constexpr long long kPrintTime = 1797606326;  // Friday, December 18, 2026, 15:05:26 UTC

// Runs print (the command that asks for the printer) with the printer dialog answering the PDF
// name.pdf; the PDF's path, or empty when no file was written.
std::string PrintToPdf(const std::string& name, const std::function<void()>& print);
// The first page as name.png beside it, at 80 dots per inch, for looking at.
void RenderFirstPage(const std::string& pdf, const std::string& name);

}  // namespace bctest
