// The run-file listing: what the make linked, record by record, into the message window.
#pragma once
#include <string>

namespace make {

// The 75 IO scan mnemonics; opcode = index.
inline constexpr int kScanMnemonicCount = 75;
const char* ScanMnemonic(int opcode);

// Lists Project.RUN of the open project.
void ListRunFile();
// Lists the given run file (the steps after the project check).
void ListRunFileAt(const std::string& path);

}  // namespace make
