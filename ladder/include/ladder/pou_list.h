// The POU descriptions of box names: the built-in boxes, the project's modules read from
// their description files, and one default description for every other name.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ladder/bitmap.h"
#include "ladder/host.h"
#include "ladder/pou.h"

namespace ladder {

struct PouDescription {
  std::string name;
  BitmapPtr picture;            // the box picture, none without one
  bool pictureLoaded = false;   // the picture folders were searched
  std::string comment;
  std::string file;
  std::string help;
  std::string header;  // "PROGRAM", "FUNCTION_BLOCK", "FUNCTION"
  std::unique_ptr<VarTable> table;
  // The table before the last refresh re-read the module's description file: the boxes match
  // their pins to the new parameters by name against it.
  std::unique_ptr<VarTable> previous;
  PouType Type() const;
  // "PRG", "FUN", "FB" or empty, by the header.
  std::string KindText() const;
};

class PouDescriptionList {
 public:
  explicit PouDescriptionList(const Host& host);
  // The description of a box name, made on first use for a project module; the default
  // description (taking the name) for any other name; none for operators, "" and "???".
  const PouDescription* Find(std::string_view boxName);
  // The built-in description of a name (compare boxes, timer, counter, and the modules read
  // so far), without looking at the project.
  const PouDescription* FindBuiltIn(std::string_view boxName) const;
  // The folders box pictures are looked for in, in order; the program folder unless set.
  void SetPictureFoldersForTesting(std::vector<std::string> folders) { pictureFolders_ = std::move(folders); }
  // Reads the module descriptions again after the project's modules changed.
  int Refresh();
  // Lets the tables of before the last refresh go, once the boxes are fitted again.
  void DropPrevious();
  // The one-line description of a project module.
  bool InfoText(std::string_view boxName, bool wantText, std::string& out) const;
  size_t Size() const { return list_.size(); }
  const PouDescription& Default() const { return *default_; }

 private:
  void ReadMfu(PouDescription& d, const std::string& path) const;
  void Insert(std::unique_ptr<PouDescription> d);
  // Looks for "<internal name without @>.bmp" in the picture folders once.
  void LoadPicture(PouDescription& d) const;
  const Host& host_;
  std::vector<std::string> pictureFolders_{"."};
  std::vector<std::unique_ptr<PouDescription>> list_;  // sorted without regard to case
  std::unique_ptr<PouDescription> default_;
};

// A host whose box names are resolved through a description list.
class PouHost : public Host {
 public:
  PouHost() : list_(*this) {}
  PouType PouTypeOf(std::string_view name) const override;
  const PouDescription* FindPou(std::string_view name) const override { return list_.Find(name); }
  int PouOutputCount(std::string_view name) const override;
  std::string PouOutputName(std::string_view name, int i) const override;
  PouDescriptionList& Descriptions() const { return list_; }

 private:
  mutable PouDescriptionList list_;
};

}  // namespace ladder
