// The document templates: one per window type, with the resource string that gives the window
// title and the file type, and the names under which the application opens its window.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platui {

struct DocTemplate {
  int order = 0;              // 1-based registration order
  unsigned resource = 0;      // string resource of the document string
  std::string docString;      // "title\nname\ntype\nfilter\n.ext\nregname\nregtitle"
  std::vector<std::string> windowNames;

  // Fields of the document string, empty when missing.
  std::string Field(int n) const;
  std::string WindowTitle() const { return Field(0); }
  std::string Extension() const { return Field(4); }
};

class DocTemplateRegistry {
 public:
  // Registers in order; the order field is set from the position.
  DocTemplate& Add(DocTemplate t);
  const std::vector<DocTemplate>& All() const { return templates_; }
  const DocTemplate* ByOrder(int order) const;
  // The template whose window names hold name (exactly, or without regard to case when the
  // name is listed in caseless).
  const DocTemplate* ByWindowName(std::string_view name) const;
  // The template whose file extension matches the name's, without regard to case.
  const DocTemplate* ByFileName(std::string_view name) const;
  void Clear() { templates_.clear(); }

 private:
  std::vector<DocTemplate> templates_;
};

}  // namespace platui
