#include "busconfig/save_set.h"

#include "busconfig/project_files.h"

namespace busconfig {

void SaveErrorBox(const Messages& messages, std::string_view textKey) {
  WriteErrorBox(messages, textKey, "None of the files of this save was changed.");
}

}  // namespace busconfig
