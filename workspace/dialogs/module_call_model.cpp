/*
 * Finds the module that a number and a type name, reads its parameter descriptions and composes
 * the statement-list text of a call; a second model loads and saves those descriptions for the
 * Parameters page. In the call model a changed number or type runs Search, which sets module_ and
 * goes on to Show, which reloads descriptions_; Accept then joins these with the operand rows. The
 * page model reads its file once on construction, works on copies and writes them back in Apply.
 * Its file_ sees both the read and the write, so Apply can ask before replacing what was not read
 * whole.
 */
#include "module_call_model.h"

#include <cstdlib>

#include "core/services.h"
#include "core/write_failure.h"
#include "editors/operand.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "plat/resources.h"
#include "plat/text.h"
#include "wsframe/message_box.h"
#include "editors/stl_notation.h"
#include "module_dialogs_model.h"

namespace ws {

namespace {

constexpr const char* kComment = " \" ";

std::string Keyword(int notation, int index) { return std::string(editors::StlKeywordText(notation, index)); }

// Rows count from 0: with the first parameter at 32, row 6 gives the prefix followed by 38.
std::string Fu(int notation, int row) {
  return std::string(editors::OperandPrefix(notation, editors::kFunctionUnit)) +
         std::to_string(core::kFirstParam + row);
}

// Any notation but German falls back to English, so the table lookups get one of these two.
int NotationRow(int notation) { return notation == editors::kGerman ? editors::kGerman : editors::kEnglish; }

}  // namespace

// A selected version wins even over a higher one: with 7 and 3 present and 3 selected, 7 is only
// remembered and 3 is returned; with neither selected the result is 7. Version 0 is not tried.
core::ModuleEntry* PickModuleVersion(const core::CProject& p, int kind, int number) {
  core::ModuleEntry* highest = nullptr;
  for (int v = 9; v >= 1; --v) {
    core::ModuleEntry* e = p.FindModule(-1, kind, number, v);
    if (!e) continue;
    if (e->selected) return e;
    if (!highest) highest = e;
  }
  return highest;
}

// Rows with neither operand nor description are left out. Where only the description is there, the
// parameter's own FU name stands in for the operand, so the line stays complete and the
// description is not lost.
std::string ComposeModuleCall(int notation, int kind, int number, const core::ModuleParams& d,
                              const ModuleCallRows& ops) {
  const int n = NotationRow(notation);
  std::string out = std::string(editors::OperandPrefix(n, kind == core::kKindCfm ? editors::kCfmCall
                                                                                 : editors::kCmpCall)) +
                    std::to_string(number);
  if (!d.info.empty()) out += kComment + d.info;
  out += "\r\n";
  for (int r = 0; r < core::kParamCount; ++r) {
    const std::string& op = ops.inputs[r];
    const std::string& desc = d.inputs[r];
    if (op.empty() && desc.empty()) continue;
    out += Keyword(n, editors::kKwWith) + " " + (op.empty() ? Fu(n, r) : op);
    if (!desc.empty()) out += kComment + desc;
    out += "\r\n";
  }
  for (int r = 0; r < core::kParamCount; ++r) {
    const std::string& op = ops.outputs[r];
    const std::string& desc = d.outputs[r];
    if (op.empty() && desc.empty()) continue;
    // An output takes two lines: the parameter is loaded, then transferred to the operand. The
    // description goes on the first of them.
    out += Keyword(n, editors::kKwLoad) + " " + Fu(n, r) + " ";
    if (!desc.empty()) out += kComment + desc;
    out += "\r\n";
    out += Keyword(n, editors::kKwTo) + " " + (op.empty() ? Fu(n, r) : op) + "\r\n";
  }
  return out;
}

// ---- the Module Call dialog ----

ModuleCallModel::ModuleCallModel(const core::CProject& project, int notation, std::string word)
    : project_(project), notation_(notation), word_(std::move(word)) {}

// filling_ keeps the two setters from searching, since a search could swap the chosen module for
// the version PickModuleVersion prefers. Null leaves the dialog as it was.
void ModuleCallModel::Choose(core::ModuleEntry* module) {
  if (!module) return;
  filling_ = true;
  SetTypeIndex(module->kind == core::kKindCfm ? 0 : 1);
  SetNumberText(std::to_string(module->number));
  filling_ = false;
  module_ = module;
  Show();
}

void ModuleCallModel::SetNumberText(const std::string& text) {
  numberText_ = text;
  if (!filling_) Search();
}

void ModuleCallModel::SetTypeIndex(int index) {
  typeIndex_ = index;
  if (!filling_) Search();
}

void ModuleCallModel::Search() {
  module_ = nullptr;
  char* end = nullptr;
  const long n = std::strtol(numberText_.c_str(), &end, 10);
  // The whole text must be a number: "12" passes, while "12a" stops at the 'a' and finds nothing.
  // The empty text is ruled out separately, because strtol also ends at the terminator there and
  // would give 0.
  if (!numberText_.empty() && end && *end == '\0' && n >= 0 && n <= 99)
    module_ = PickModuleVersion(project_, typeIndex_ == 0 ? core::kKindCfm : core::kKindCmp, static_cast<int>(n));
  Show();
}

void ModuleCallModel::Show() {
  // Cleared first, so that without a module no descriptions of the previous one remain.
  descriptions_ = {};
  if (!module_) return;
  const std::string mfu = project_.GetModuleMfuPath(*module_);
  // The profile reads take a file that cannot be read as empty and a cut line as a whole one:
  // what was not read whole is said once per file, with the descriptions that could be read.
  // file-io: ModuleCallModel::Show
  const plat::FileContent c = plat::ReadFileContent(mfu);
  std::string why;
  if (c.Unreadable()) {
    why = "it could not be read (" + plat::SystemErrorText(c.err) + ")";
  } else if (c.data && !plat::IsProfileText(*c.data)) {
    why = "it holds bytes that are not settings text";
  } else if (c.data && !plat::EndsWithLineEnd(*c.data)) {
    // The text after the last line feed, or the whole file if there is none: "a=1\r\nb=2" gives
    // "b=2".
    std::string cut = c.data->substr(c.data->find_last_of('\n') == std::string::npos ? 0 : c.data->find_last_of('\n') + 1);
    while (!cut.empty() && (cut.back() == '\r' || cut.back() == 0x1A)) cut.pop_back();
    why = "it ends inside a line (" + cut + "): it may have been cut short";
  }
  // Each change of number or type can come here, so the message is held back while the same file
  // is the last one reported.
  if (!why.empty() && said_ != mfu) {
    said_ = mfu;
    DoMessageBox(core::Format("'%s'\n\nThe parameter descriptions were not read whole: %s.",
                              plat::PathText(mfu).c_str(), why.c_str()),
                 plat::MB_OK | plat::MB_ICONEXCLAMATION);
  }
  // file-io: ModuleCallModel::Show
  descriptions_ = core::ReadModuleParams(mfu, word_);
}

// Only the number is checked: a call to a module that does not exist is composed too, with empty
// descriptions.
bool ModuleCallModel::Accept() {
  int number = 0;
  if (!ExchangeInt(numberText_, 0, 99, number)) return false;
  callText_ = ComposeModuleCall(notation_, typeIndex_ == 0 ? core::kKindCfm : core::kKindCmp, number, descriptions_,
                                operands);
  return true;
}

// ---- the Parameters page ----

ModuleParamsPage::ModuleParamsPage(const core::CProject& project, const core::ModuleEntry* module, std::string word)
    : project_(project), module_(module), word_(std::move(word)) {
  if (!module_) return;
  const std::string mfu = project_.GetModuleMfuPath(*module_);
  // The descriptions of every language live in the file: one that cannot be read is said, and
  // not written over unasked.
  if (std::optional<std::string> bytes = file_.Read(mfu); bytes && !plat::IsProfileText(*bytes))
    file_.NotWhole("The parameter descriptions cannot be read: the file holds bytes that are not settings text");
  cells = core::ReadModuleParams(mfu, word_);
  // The description is edited apart from the cells; Apply puts it back into info before writing.
  description = cells.info;
  cells.info.clear();
}

// List 0 is the inputs, any other value the outputs. The row is not checked and must be below
// kParamCount.
void ModuleParamsPage::SetCell(int list, int row, const std::string& text) {
  (list == 0 ? cells.inputs : cells.outputs)[static_cast<std::size_t>(row)] = text.substr(0, kMaxText);
}

const std::string& ModuleParamsPage::Cell(int list, int row) const {
  return (list == 0 ? cells.inputs : cells.outputs)[static_cast<std::size_t>(row)];
}

std::string ModuleParamsPage::OperandName(int notation, int row) { return Fu(NotationRow(notation), row); }

bool ModuleParamsPage::Leave() { return ExchangeMaxChars(description, kMaxText); }

// Without a module there is nothing to write, and true lets the caller go on. The question about
// replacing comes before the first write, so a refusal leaves the file untouched.
bool ModuleParamsPage::Apply() {
  if (!module_) return true;
  core::ModuleParams p = cells;
  p.info = description;
  const std::string mfu = project_.GetModuleMfuPath(*module_);
  if (!file_.MayReplace(mfu, "the descriptions shown")) return false;
  // A replaced file starts empty: its bytes are kept, and the descriptions shown are all it holds.
  // file-io: ModuleParamsPage::Apply
  if (!file_.KeptAs().empty() && !core::WriteReported([&] { return plat::WriteFileAtomic(mfu, ""); })) return false;
  if (!core::WriteReported([&] { return core::WriteModuleParams(mfu, word_, p); })) return false;
  // A failed write returns before this, so file_ hears only of one that went through.
  file_.Written();
  return true;
}

}  // namespace ws
