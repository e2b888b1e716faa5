/*
 * Edits the force values of one slot's channels, along with the force mode, which is shown as a
 * three-state check box. Edits stay in the page's copies until Apply, which first compares the
 * terminal's module with the document's and then downloads. Refresh runs the other way, from the
 * terminal into the document and from there into the page.
 */
#include "remoteio/force_page.h"

#include "strings.h"

namespace rio {

std::string ForcePage::ValueHeader() { return Text(kStrForce); }
std::string ForcePage::EmptyText() { return Text(kStrNoChannels); }
std::string ForcePage::FolderText(bool inputs) { return Text(inputs ? kStrInputs : kStrOutputs); }

void ForcePage::Build() {
  CopyChannels(true);
  Reset();
}

void ForcePage::Reset() {
  // A stored mode outside 0 to 2 is shown as 2, the undetermined state, which a click then ends.
  check_ = doc_.forceMode >= 0 && doc_.forceMode <= 2 ? doc_.forceMode : 2;
  threeState_ = check_ == 2;
  ReloadPairs();
  changed_ = false;
}

void ForcePage::ClickMode(bool on) {
  check_ = on ? 1 : 0;
  threeState_ = false;
  changed_ = true;
}

bool ForcePage::Apply(PageTerminal& terminal) {
  if (!changed_) return true;
  CQJVModule* m = doc_.GetModule(slot_);
  if (!m) return false;
  auto id = terminal.Upload(0, slot_);
  if (!id || !SameUploaded(*id, true)) return false;
  auto mode = [&](DownloadSequence& d) { d.forceMode = check_; };
  if (m->channels.empty()) {
    if (!terminal.Download(1u << 8, -1, mode)) return false;
  } else {
    // StorePairs overwrites the document before the download has succeeded, so the old channels
    // are kept to be put back on failure.
    const std::vector<QJVChannel> kept = m->channels;
    StorePairs();
    // An undetermined box leaves the terminal's mode alone.
    const std::uint32_t flags = threeState_ && check_ == 2 ? 1u << 9 : (1u << 8 | 1u << 9);
    bool ok = terminal.Download(flags, slot_, [&](DownloadSequence& d) {
      mode(d);
      d.modules[static_cast<std::size_t>(slot_)] = m;
    });
    if (!ok) {
      m->channels = kept;
      return false;
    }
  }
  doc_.forceMode = check_;
  changed_ = false;
  return true;
}

bool ForcePage::Clear(PageTerminal& terminal) {
  CQJVModule* m = doc_.GetModule(slot_);
  if (!m) return false;
  // The sequence walks the slot's record after the clear, so it gets it.
  auto record = [&](DownloadSequence& d) { d.modules[static_cast<std::size_t>(slot_)] = m; };
  // The terminal comes first: if it refuses, the document keeps its force values.
  if (!terminal.Download(1u << 10, slot_, record)) return false;
  for (QJVChannel& c : m->channels) {
    c.forced = false;
    c.forceValue = 0;
  }
  Reset();
  return true;
}

bool ForcePage::Refresh(PageTerminal& terminal) {
  auto r = terminal.Upload(1u << 8 | 1u << 9 | 1u << 10, slot_);
  if (!r) return false;
  CQJVModule* actual = SameUploaded(*r, false);
  CQJVModule* m = doc_.GetModule(slot_);
  if (!actual || !m) return false;
  // Stops at the shorter list, so differing channel counts read past neither.
  for (std::size_t i = 0; i < m->channels.size() && i < actual->channels.size(); ++i) {
    m->channels[i].forced = actual->channels[i].forced;
    m->channels[i].forceValue = actual->channels[i].forceValue;
    m->channels[i].processValue = actual->channels[i].processValue;
  }
  doc_.forceMode = r->forceMode;
  // Loads the page from the updated document, which drops edits not yet applied.
  Reset();
  return true;
}

}  // namespace rio
