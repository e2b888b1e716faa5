/*
 * Finds the handler for a received command by its longest registered prefix, ignoring case, and
 * collects the extensions built into the program. Extension objects add themselves to one shared
 * list as they are constructed. Each controller later runs their setup functions, and the command
 * line is checked against their keys.
 */
#include "sim/commands.h"

#include <algorithm>
#include <cctype>

#include "sim/model.h"

namespace sim {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// Built on first use, so Extension objects constructed during static initialisation in other
// source files find the list ready.
std::vector<const Extension*>& ExtensionList() {
  static std::vector<const Extension*> list;
  return list;
}

}  // namespace

// Registering the same prefix again replaces its handler, so the last registration wins.
void CommandTable::Register(std::string prefix, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& e : entries_) {
    if (e.prefix == prefix) {
      e.handler = std::move(handler);
      return;
    }
  }
  entries_.push_back({std::move(prefix), std::move(handler)});
}

// "MV=19200" finds "MV=" and sets the length to 3, which leaves "19200" as arguments. Without a
// match the handler is empty and the length is left untouched.
Handler CommandTable::Find(std::string_view command, std::size_t* prefixLength) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Entry* best = nullptr;
  for (const auto& e : entries_) {
    if (StartsWithNoCase(command, e.prefix) && (!best || e.prefix.size() > best->prefix.size()))
      best = &e;
  }
  if (!best) return {};
  if (prefixLength) *prefixLength = best->prefix.size();
  return best->handler;
}

std::size_t CommandTable::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

bool RefusedWhileLocked(const Request& r) { return r.model.locked; }

Handler UnlessLocked(Handler handler) {
  return [h = std::move(handler)](Request& r) {
    if (RefusedWhileLocked(r)) return Reply::Fail(std::string(kLockedText));
    return h(r);
  };
}

Extension::Extension(const char* n, std::function<void(Controller&)> s) : Extension(n, {}, std::move(s)) {}

Extension::Extension(const char* n, std::vector<std::string> k, std::function<void(Controller&)> s)
    : name(n), keys(std::move(k)), setup(std::move(s)) {
  ExtensionList().push_back(this);
}

const std::vector<const Extension*>& Extensions() { return ExtensionList(); }

std::vector<std::string> KnownExtensionKeys() {
  std::vector<std::string> keys;
  for (const Extension* e : Extensions()) keys.insert(keys.end(), e->keys.begin(), e->keys.end());
  std::sort(keys.begin(), keys.end());
  // unique drops only neighbours, hence the sort before it; main also relies on the order for its
  // binary search.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace sim
