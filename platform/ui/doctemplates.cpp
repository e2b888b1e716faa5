/*
 * Keeps document templates in the order they were added and finds them by number, window name or
 * file extension. Searches return the first match, so an earlier template wins over a later one,
 * and nullptr when none fits.
 */
#include "platui/doctemplates.h"

#include <strings.h>

namespace platui {

// Fields are separated by line feeds and counted from 0: in "a\nb\n\nd" field 1 is "b", while
// field 2 and any field past the end are empty.
std::string DocTemplate::Field(int n) const {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    start = docString.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  std::size_t end = docString.find('\n', start);
  return docString.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

DocTemplate& DocTemplateRegistry::Add(DocTemplate t) {
  // Numbers start at 1, and ByOrder relies on number n standing at index n - 1.
  t.order = static_cast<int>(templates_.size()) + 1;
  templates_.push_back(std::move(t));
  return templates_.back();
}

const DocTemplate* DocTemplateRegistry::ByOrder(int order) const {
  if (order < 1 || order > static_cast<int>(templates_.size())) return nullptr;
  return &templates_[static_cast<std::size_t>(order - 1)];
}

const DocTemplate* DocTemplateRegistry::ByWindowName(std::string_view name) const {
  for (const DocTemplate& t : templates_)
    for (const std::string& w : t.windowNames)
      if (w == name) return &t;
  return nullptr;
}

const DocTemplate* DocTemplateRegistry::ByFileName(std::string_view name) const {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  // The extension includes its dot, so a template's extension must have one to match; case does
  // not matter.
  std::string ext(name.substr(dot));
  for (const DocTemplate& t : templates_) {
    std::string e = t.Extension();
    if (!e.empty() && strcasecmp(e.c_str(), ext.c_str()) == 0) return &t;
  }
  return nullptr;
}

}  // namespace platui
