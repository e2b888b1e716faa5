// The application's command-line record: the shell command the words ask for and the names that
// go with it. A flag is never a file name, and a flag the program does not know is ignored. A flag
// begins with '-', or with '/' followed by letters alone (a path such as /home/a/P1/Project.ZQ4
// stays a file name).
#pragma once
#include <string>
#include <vector>

namespace platui {

struct CommandLineInfo {
  enum class Shell { FileNew, FileOpen, FilePrint, FilePrintTo };
  Shell shellCommand = Shell::FileNew;
  std::string fileName;
  // Print to: the printer, its driver and its port, the words after the file.
  std::string printerName, driverName, portName;
};

// args[0] is the program and is not parsed. "/p" or "-p" prints, "/pt" or "-pt" prints to the
// printer named after the file (flags are case-sensitive, as the shell writes them). A file with
// no print flag is opened; no file is the new-file command.
CommandLineInfo ParseCommandLine(const std::vector<std::string>& args);

}  // namespace platui
