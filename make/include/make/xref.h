// The project cross reference: every operand the selected modules use, its symbol from the
// allocation list and, per module, the lines or rungs that use it. Built from the compilers'
// .XREF files and, for imported modules, from the operand-use map of their objects.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "editors/alloclist.h"

namespace make {

// Module label to its references, in label order so that the printout is stable.
using XrefModuleMap = std::map<std::string, std::vector<std::string>>;
// Operand text (internal notation) to its modules, while the cross reference is built.
using XrefUseMap = std::map<std::string, XrefModuleMap>;

struct CrossReference {
  // In step: operands[i] is used as uses[i] says.
  std::vector<editors::AllocEntry> operands;
  std::vector<XrefModuleMap> uses;
  bool notRecent = true;
};
// The process-wide cross reference the printout prints.
CrossReference& GetCrossReference();

void AddXrefUse(XrefUseMap& map, const std::string& operand, const std::string& label, const std::string& reference);

// What an imported module's object says it uses.
struct ObjectUse {
  std::vector<std::uint8_t> map;  // the operand-use map
  std::array<std::uint16_t, 100> cmpCalls{}, cfmCalls{};
};
// 0, or the linker's error number for the same fault; 41 for a ladder object, which has no map.
// A file that is there and cannot be read is not a short one; why, when given, says which.
int ReadObjectUseMap(const std::string& objectPath, ObjectUse& out, std::string* why = nullptr);
// The same for the bytes of an object file.
int ParseObjectUseMap(std::string_view object, ObjectUse& out);
// The uses of one .XREF file: "operand reference" per line; lines without a blank are skipped.
void AddXrefFileUses(XrefUseMap& map, std::string_view text, const std::string& label);
inline constexpr int kXrefNoUseMap = 41;
// The operand texts of every use the map and the call flags mark, in map order.
std::vector<std::string> ObjectUseOperands(const ObjectUse& use);

// key 0: kind (larger first), then the numbers; key 1 symbols, key 2 comments, without regard to case.
int CompareXrefOperands(const editors::AllocEntry& a, const editors::AllocEntry& b, int key);

// Builds the cross reference of the open project; 1 when built.
int BuildCrossReference();
// The printout's lines below its headers, for a print line of that many characters.
std::vector<std::string> CrossReferenceLines(const CrossReference& xref, int charsPerLine, int notation);
// Prints the built cross reference through the page engine; 1.
int PrintCrossReference();

}  // namespace make
