// A workspace test's program on the simulated controller: Kobalink in its program folder, the
// preferences on the controller's link (UDP, or the COM port of its pty) and, for the tests that want it, the sample project
// Demo in its projects folder. For tests built with ZVK_PROGRAM_DIR (and ZVK_SAMPLES_DIR).
#pragma once
#include <filesystem>
#include <string>

#include "online_sim.h"
#include "plat/ini.h"

namespace onlinetest {

inline void LinkProgram(const Sim& s, const std::string& programDir, const std::string& ini) {
  std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so", programDir + "/Kobalink.so");
  if (!s.comPort.empty()) {
    plat::WriteProfileString(ini, "PREFERENCES", "CI_METHOD", "0");
    plat::WriteProfileString(ini, "PREFERENCES", "COM_CI_PORT", s.comPort);
    plat::WriteProfileString(ini, "PREFERENCES", "COM_CI_BAUDRATE", "9600");
    return;
  }
  plat::WriteProfileString(ini, "PREFERENCES", "CI_METHOD", "1");
  plat::WriteProfileString(ini, "PREFERENCES", "IP_CI_ADDRESS", s.controller->GetOptions().udpAddress);
}

#ifdef ZVK_SAMPLES_DIR
inline void CopyDemo(const std::string& projectsDir) {
  std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projectsDir + "/Demo",
                        std::filesystem::copy_options::recursive);
}
#endif

}  // namespace onlinetest
