// The Module page of a module's property sheet without windows: what the module is, its channel
// variants, and offline its IW and OW starts and comment until they are applied; the change of
// variant acts on the document at once.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "remoteio/document.h"

namespace rio {

class ModulePageModel {
 public:
  ModulePageModel(CQJVKonfDoc& doc, int slot, bool online) : doc_(doc), slot_(slot), online_(online) {}

  // False without a module in the slot (the sheet ends then). Offline the starts and the comment
  // are loaded and the changed flag cleared.
  bool Load();
  const CQJVModule* Module() const { return doc_.GetModule(slot_); }
  bool Online() const { return online_; }

  // The catalogue name; online the terminal's texts when it has none; "?" when nothing is known.
  std::string TypeText() const;
  // The names of the catalogue's channel variants 1, 2, ...; "-" shows as "Standard".
  std::vector<std::string> VariantNames() const;
  // The list entry of the module's variant; -1 for variant 0.
  int VariantEntry() const;
  // The module data: code, inputs, outputs, and online serial number and revision.
  std::string DataText() const;

  bool HasIW() const;
  bool HasOW() const;
  // The edits' texts: the start, or "-" without words.
  std::string IWText() const;
  std::string OWText() const;

  // The saving direction of the edits: the starts are checked against the word area and the
  // other modules, the comment by length. The message of the first refusal; the members are set
  // only when all are taken.
  std::optional<std::string> Save(const std::string& iw, const std::string& ow, const std::string& comment);
  // Offline and changed: the module takes the members; the document is marked modified.
  void Apply();
  // Offline and changed: the members are loaded again.
  void Reset();

  // A new variant from the list (its entry): the module is rebuilt with the variant's geometry and
  // placed again; false when nothing changed (the same variant, or the placement found no room and
  // the module stayed as it was).
  bool ChangeVariant(int entry);

  bool changed = false;
  int iwStart = -1, owStart = -1;
  std::string comment;

 private:
  CQJVKonfDoc& doc_;
  int slot_;
  bool online_;
};

}  // namespace rio
