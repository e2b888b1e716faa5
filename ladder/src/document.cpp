#include "ladder/document.h"

#include "core/util.h"

namespace ladder {

LadderDocument::LadderDocument(const Host& host)
    : host_(host), stored_(std::make_unique<NetworkList>()) {
  New();
}

void LadderDocument::TakeStored() {
  undo_ = UndoStack();
  working_ = stored_->Clone(&undo_);
  modified_ = false;
}

void LadderDocument::New() {
  readWhole_ = true;
  stored_ = std::make_unique<NetworkList>();
  auto net = std::make_unique<Network>(std::make_unique<Rung>());
  stored_->Add(net);
  TakeStored();
}

bool LadderDocument::Open(const std::string& path, std::string* error) {
  auto list = std::make_unique<NetworkList>();
  std::string why;
  bool opened = LoadLadderFile(*list, path, host_, &why);
  if (!why.empty() && error) *error = why;
  // A file that could not be opened at all says so; one that is damaged keeps what was read.
  if (!opened && list->GetSize() == 0 && why.rfind("The ladder file cannot be opened", 0) == 0) {
    New();
    return false;
  }
  if (list->GetSize() == 0) {
    auto net = std::make_unique<Network>(std::make_unique<Rung>());
    list->Add(net);
  }
  const bool refitted = list->Refitted();
  stored_ = std::move(list);
  TakeStored();
  readWhole_ = opened;
  // Pins that followed their module's new parameters change the program, as with it open.
  modified_ = refitted;
  return true;
}

bool LadderDocument::Save(const std::string& path, std::string* error) {
  // A backup of what was there; a program never saved has none, which is no fault. Once the
  // backup holds a file that was not read whole, it is the only copy of those bytes: later saves
  // leave it.
  const std::string bak = SideFileName(path, "BAK");
  if (bak != keptBackup_) core::CopyFileKeepTime(bak, path);
  auto copy = working_->Clone();
  if (!SaveLadderFile(*copy, path, host_, error)) return false;
  if (!readWhole_) keptBackup_ = bak;
  stored_ = std::move(copy);
  modified_ = false;
  readWhole_ = true;
  return true;
}

}  // namespace ladder
