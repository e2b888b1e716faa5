/*
 * Sorts the program's arguments into a shell command, a file name and, for FilePrintTo, the
 * printer, driver and port.
 */
#include "platui/cmdline.h"

#include <algorithm>

namespace platui {

namespace {

// '-' begins a flag; '/' begins a switch only when letters alone follow ("/p", "/pt"), since on
// this system it also begins every absolute path.
bool IsFlag(const std::string& word) {
  if (word.empty()) return false;
  if (word[0] == '-') return true;
  return word.size() > 1 && word[0] == '/' && std::all_of(word.begin() + 1, word.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

}  // namespace

CommandLineInfo ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineInfo info;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (IsFlag(word)) {
      // Case counts, and an unknown flag is skipped without becoming a file name.
      const std::string flag = word.substr(1);
      if (flag == "p") info.shellCommand = CommandLineInfo::Shell::FilePrint;
      else if (flag == "pt") info.shellCommand = CommandLineInfo::Shell::FilePrintTo;
      continue;
    }
    // Words fill the fields by position, and those after the file name count only once "pt" has
    // been seen: "a.awl P /pt D" drops P and makes D the printer.
    if (info.fileName.empty()) info.fileName = word;
    else if (info.shellCommand != CommandLineInfo::Shell::FilePrintTo) continue;
    else if (info.printerName.empty()) info.printerName = word;
    else if (info.driverName.empty()) info.driverName = word;
    else if (info.portName.empty()) info.portName = word;
  }
  // A file name turns only FileNew into FileOpen; a print command stays.
  if (!info.fileName.empty() && info.shellCommand == CommandLineInfo::Shell::FileNew)
    info.shellCommand = CommandLineInfo::Shell::FileOpen;
  return info;
}

}  // namespace platui
