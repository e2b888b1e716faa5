// Before a download or update: does the last make still describe the project? And the update
// run file, the patch that turns the last downloaded run file into the current one.
#pragma once
#include <cstdint>
#include <string>

namespace make {

struct DownloadOptions {
  int autostart = 0;
  char kernelComPort = '1';
  bool stopProject = false;
  bool stopPrograms = false;
  std::string drives;
  int boot = 0;
  std::uint32_t downloadSize = 0;  // the caller passes 0
};

enum DownloadCheck : int { kDownloadOk = 0, kDownloadNotRecent = 1, kDownloadRefused = 2 };

int CheckProjectForDownload(const std::string& projectFolder, const std::string& target, const std::string& name,
                            const std::string& runFile, DownloadOptions& out);

// 1 when Update.RUN was written from Project.RUN and Download.RUN of the open project.
int BuildUpdateRunFile();
// The same for the given files (the steps after the project check).
int BuildUpdateRunFileAt(const std::string& projectRun, const std::string& downloadRun, const std::string& updateRun);

}  // namespace make
