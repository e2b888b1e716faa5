// Cross-reference files and module objects come with projects from other machines and archives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "make/xref.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  make::ObjectUse use;
  // The operands are taken only from a map that parsed; the cross-reference parser below gets the
  // same bytes whatever the result.
  if (make::ParseObjectUseMap(bytes, use) == 0) make::ObjectUseOperands(use);
  make::XrefUseMap uses;
  make::AddXrefFileUses(uses, bytes, "P00V1.awl");
  make::CrossReference x;
  // Each operand and its modules are pushed together, so equal indices in the two lists belong to
  // one another.
  for (auto& [op, modules] : uses) {
    x.operands.push_back(editors::MakeAllocEntry(op, "", "", editors::kEnglish));
    x.uses.push_back(modules);
  }
  make::CrossReferenceLines(x, 80, editors::kGerman);
  return 0;
}
