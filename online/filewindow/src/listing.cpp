/*
 * Reads one controller folder, its drives and its free space through a chain of commands, one at a
 * time. Start begins the chain, and OnReply checks each reply, stores its result and enters the
 * next state, which sends the next command. The entries come as a loop of name, then size and
 * time. At the end the controller's former folder is set again and the items are sorted. An abort
 * also ends in Done, so whatever was read until then stays available, sorted. The free functions
 * below order the items and build texts and paths.
 */
#include "filewindow/listing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <tuple>

namespace filewindow {

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void Listing::Start(const std::string& requested) {
  requested_ = requested;
  abortCode_ = 0;
  Enter(State::Clear);
}

// Switches the state, gives it three tries and sends its command. Clear and Done send nothing:
// Clear empties the last result and goes on to Drives, Done sorts and comes to rest in Idle.
void Listing::Enter(State s) {
  state_ = s;
  tries_ = 3;
  switch (s) {
    case State::Clear:
      items_.clear();
      folders_.clear();
      refused_.clear();
      selected_.clear();
      free_ = 0;
      Enter(State::Drives);
      return;
    case State::Drives: command_ = "FP"; break;
    case State::CurrentDir: command_ = "FVG"; break;
    // The entry commands further on carry no folder, so the wanted one has to be made current
    // first. An empty request lists the folder that is current already.
    case State::ChangeDir: command_ = "FVC" + (requested_.empty() ? current_ : requested_); break;
    case State::Free: command_ = "FS"; break;
    case State::First: command_ = "FVF*.* $11"; break;
    case State::Next: command_ = "FVN"; break;
    case State::Time: command_ = "FT" + entry_; break;
    // current_ was read before the change, so this undoes ChangeDir.
    case State::Restore: command_ = "FVC" + current_; break;
    case State::Done:
      Sort(items_, Column::Name, true);
      state_ = State::Idle;
      return;
    case State::Idle:
    case State::Abort: return;
  }
  Send();
}

void Listing::Send() {
  // A command that was not taken brings no reply. Clearing pending_ first lets Abort finish at
  // once instead of waiting for one.
  if (port_.Command(kCookie, command_, kTimeoutMs) != 0) {
    pending_ = false;
    Abort(5);
    return;
  }
  // Set only after Command returns, so a reply delivered from inside that call would be dropped by
  // OnReply.
  pending_ = true;
}

// Keeps the first code: a second abort, or one while idle, changes nothing. With a reply
// outstanding the state stays Abort until it arrives, so that it cannot be mistaken for the answer
// to a later command.
void Listing::Abort(int code) {
  if (state_ == State::Idle || state_ == State::Abort) return;
  abortCode_ = code;
  state_ = State::Abort;
  // A reply still on its way finishes the abort when it comes.
  if (!pending_) Enter(State::Done);
}

// A reply that did not fit: the command again while tries are left, else the abort by kind.
void Listing::Fail(int kind) {
  // Three tries mean the first command and two repeats.
  if (--tries_ > 0) {
    Send();
    return;
  }
  if (kind == kDeadLink) port_.StartLogin();
  // Code 1 stands for error replies, 4 for readable replies with unfitting content, 2 for all
  // other kinds, dead links included.
  Abort(kind == kErrorReply ? 1 : kind == kPlain ? 4 : 2);
}

void Listing::AddFolder(const std::string& folder) {
  const std::string f = Upper(folder);
  // Folders are kept in capitals, so two spellings of one folder make one entry.
  if (std::find(folders_.begin(), folders_.end(), f) == folders_.end()) {
    folders_.push_back(f);
    std::sort(folders_.begin(), folders_.end());
  }
}

bool Listing::Known(const std::string& name) const {
  return std::any_of(items_.begin(), items_.end(), [&](const Item& i) { return SameName(i.name, name); });
}

// Sorts a reply to FVF or FVN into its next step. Dots are passed over; a name that is unusable or
// already listed goes to refused_ and gets no FT command. An unreadable reply repeats FVF, but
// after FVN it ends the listing at once with code 4.
void Listing::TakeEntry(const std::string& text, int kind) {
  std::string name;
  const EntryKind e = ParseEntry(text, name);
  if (e == EntryKind::Dot) {
    Enter(State::Next);
  } else if (e == EntryKind::Name && (!SafeName(name) || Known(name))) {
    refused_.push_back(name);
    Enter(State::Next);
  } else if (e == EntryKind::Name) {
    entry_ = name;
    Enter(State::Time);
  } else if (state_ == State::Next) {
    Abort(4);
  } else {
    Fail(kind);
  }
}

void Listing::OnReply(int kind, const std::string& text) {
  // Accepts one reply per command; anything that comes without a command outstanding is ignored.
  if (!pending_) return;
  pending_ = false;
  if (state_ == State::Abort) {
    if (kind == kDeadLink) port_.StartLogin();
    Enter(State::Done);
    return;
  }
  if (kind != kPlain) {
    // Error replies at the end of the entries, and a name without size and time, are no faults.
    if (kind == kErrorReply && tries_ == 1) {
      if (state_ == State::First || state_ == State::Next) return Enter(State::Restore);
      if (state_ == State::Time) {
        items_.push_back({entry_, true, {}});
        return Enter(State::Next);
      }
    }
    return Fail(kind);
  }
  switch (state_) {
    case State::Drives:
      if (auto letters = ParseDrives(text)) {
        for (char c : *letters) AddFolder(std::string(1, c) + ":\\");
        return Enter(State::CurrentDir);
      }
      break;
    case State::CurrentDir:
      if (auto folder = ParseCurrentFolder(text)) {
        current_ = *folder;
        return Enter(State::ChangeDir);
      }
      break;
    case State::ChangeDir:
      if (IsAck(text)) {
        selected_ = Upper(requested_.empty() ? current_ : requested_);
        // Adds the folder and its parents: "C:\A\B" adds itself and "C:\A", then stops at "C:\",
        // whose three characters mark a drive that Drives has already added.
        for (std::string f = selected_; f.size() > 3;) {
          AddFolder(f);
          const std::string parent = ParentFolder(f);
          if (parent.empty()) break;
          f = parent;
        }
        return Enter(State::Free);
      }
      break;
    case State::Free:
      if (auto bytes = ParseFreeBytes(text)) {
        free_ = *bytes;
        return Enter(State::First);
      }
      break;
    case State::First:
    case State::Next: return TakeEntry(text, kind);
    case State::Time:
      if (auto info = ParseFileInfo(text)) {
        items_.push_back({entry_, false, *info});
        return Enter(State::Next);
      }
      break;
    case State::Restore:
      if (IsAck(text)) return Enter(State::Done);
      break;
    default: return;
  }
  Fail(kind);
}

std::string Listing::AbortText(int code) {
  switch (code) {
    case 1: return "The directory listing cannot be completed due to frequent communication errors (corrupted command).";
    case 2: return "The directory listing cannot be completed due to frequent timeout errors.";
    case 4: return "The directory listing cannot be completed due to frequent communication errors (corrupted reply).";
    case 5: return "The CI interface is not ready to receive commands.";
    case 6: return "Failed to get atom name.";
    default: return {};
  }
}

// Puts folders before files and settles equal sizes or dates by name, ignoring case. Descending
// order is the ascending one reversed as a whole, so folders then come last.
void Sort(std::vector<Item>& items, Column column, bool ascending) {
  auto less = [column](const Item& a, const Item& b) {
    if (a.folder != b.folder) return a.folder;
    switch (column) {
      case Column::Size:
        if (a.info.size != b.info.size) return a.info.size < b.info.size;
        break;
      case Column::Date: {
        const auto key = [](const FileInfo& f) {
          return std::tuple(f.year, f.month, f.day, f.hour, f.minute, f.second);
        };
        if (key(a.info) != key(b.info)) return key(a.info) < key(b.info);
        break;
      }
      case Column::Name: break;
    }
    const std::string x = Upper(a.name), y = Upper(b.name);
    return x < y;
  };
  std::stable_sort(items.begin(), items.end(), less);
  if (!ascending) std::reverse(items.begin(), items.end());
}

std::string SelectedText(const std::vector<const Item*>& selected) {
  long bytes = 0;
  for (const Item* i : selected)
    if (!i->folder) bytes += static_cast<long>(i->info.size);
  char text[96];
  std::snprintf(text, sizeof text, "Selected  %d file(s), %ld byte(s)", static_cast<int>(selected.size()), bytes);
  return text;
}

std::string TotalText(const std::vector<Item>& items, std::uint32_t freeBytes) {
  long bytes = 0;
  for (const Item& i : items)
    if (!i.folder) bytes += static_cast<long>(i.info.size);
  char text[128];
  std::snprintf(text, sizeof text, "Total  %d file(s), %ld byte(s), %ld byte(s) free", static_cast<int>(items.size()),
                bytes, static_cast<long>(freeBytes));
  return text;
}

std::string ControllerPath(const std::string& folder, const std::string& name) {
  // A drive root such as "C:\" already ends in a backslash and is three characters long; longer
  // folders need one added.
  return folder + (folder.size() > 3 ? "\\" : "") + name;
}

// Cuts at the last separator; a drive root has no parent and gives an empty text. "C:\A" is cut to
// "C:", which is shorter than 3 and gets its backslash back, while "C:\A\B" simply becomes "C:\A".
std::string ParentFolder(const std::string& folder) {
  if (folder.size() <= 3) return {};
  const std::size_t cut = folder.find_last_of("\\/");
  if (cut == std::string::npos) return {};
  std::string parent = folder.substr(0, cut);
  if (parent.size() < 3) parent += '\\';
  return parent;
}

}  // namespace filewindow
