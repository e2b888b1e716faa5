// The POU descriptions of box names: the built-in boxes, the project's modules read from
// their description files, and one default description for every other name.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ladder/host.h"
#include "ladder/pou.h"

namespace ladder {

struct PouDescription {
  std::string name;
  std::string comment;
  std::string file;
  std::string help;
  std::string header;  // "PROGRAM", "FUNCTION_BLOCK", "FUNCTION"
  std::unique_ptr<VarTable> table;
  PouType Type() const;
};

class PouDescriptionList {
 public:
  explicit PouDescriptionList(const Host& host);
  // The description of a box name, made on first use for a project module; the default
  // description (taking the name) for any other name; none for operators, "" and "???".
  const PouDescription* Find(std::string_view boxName);
  // Reads the module descriptions again after the project's modules changed.
  int Refresh();
  // The one-line description of a project module.
  bool InfoText(std::string_view boxName, bool wantText, std::string& out) const;
  size_t Size() const { return list_.size(); }
  const PouDescription& Default() const { return *default_; }

 private:
  void ReadMfu(PouDescription& d, const std::string& path) const;
  void Insert(std::unique_ptr<PouDescription> d);
  const Host& host_;
  std::vector<std::unique_ptr<PouDescription>> list_;  // sorted without regard to case
  std::unique_ptr<PouDescription> default_;
};

// A host whose box names are resolved through a description list.
class PouHost : public Host {
 public:
  PouHost() : list_(*this) {}
  PouType PouTypeOf(std::string_view name) const override;
  int PouOutputCount(std::string_view name) const override;
  std::string PouOutputName(std::string_view name, int i) const override;
  PouDescriptionList& Descriptions() const { return list_; }

 private:
  mutable PouDescriptionList list_;
};

}  // namespace ladder
