// QXWQJV.BIN: little-endian, no header, no padding.
#include <cstring>
#include <string>

#include <plat/files.h>

#include "remoteio/catalog.h"
#include "remoteio/document.h"

namespace rio {
namespace {

constexpr int kTable = 2 * kWords;  // bytes of one idle table

// One module's part of an idle table, written only inside the module's own output words and
// inside the table: a start from a hand-written file may run past word 255, and channel widths
// that are not 8, 16 or 32 bits would otherwise spill into the next module's words.
void WriteIdle(std::uint8_t* table, const CQJVModule& m, bool mask) {
  if (m.owStart < 0 || m.outputs <= 0) return;
  // Starts count words of two bytes: start 3 with 2 words owns bytes 6 to 9.
  const int first = 2 * m.owStart;
  int end = 2 * (m.owStart + m.owWords);
  if (end > kTable) end = kTable;
  auto put = [&](int at, std::uint8_t v) {
    if (at >= first && at < end) table[at] = v;
  };
  if (m.outputWidth == 1) {
    for (int w = 0; w * 16 < m.outputs; ++w) {
      // One-bit outputs are packed 16 to a word, the first in bit 0. Bits without an output stay 1
      // in the mask and 0 in the values, so four outputs with the first and last on give 0x0009.
      std::uint16_t word = mask ? 0xFFFF : 0;
      for (int b = 0; b < 16 && w * 16 + b < m.outputs; ++b) {
        const QJVChannel& c = *m.Output(w * 16 + b);
        bool bit = mask ? c.idleSet : c.idleValue != 0;
        word = static_cast<std::uint16_t>(bit ? word | (1u << b) : word & ~(1u << b));
      }
      put(first + 2 * w, static_cast<std::uint8_t>(word));
      put(first + 2 * w + 1, static_cast<std::uint8_t>(word >> 8));
    }
    return;
  }
  // Widths round up to 1, 2 or 4 bytes, so 12 bits take 2. Anything wider than 32 writes nothing.
  int size = m.outputWidth <= 8 ? 1 : m.outputWidth <= 16 ? 2 : m.outputWidth <= 32 ? 4 : 0;
  if (size == 0) return;
  for (int o = 0; o < m.outputs; ++o) {
    const QJVChannel& c = *m.Output(o);
    std::uint32_t v = mask ? (c.idleSet ? 0xFFFFFFFFu : 0u) : static_cast<std::uint32_t>(c.idleValue);
    for (int i = 0; i < size; ++i) put(first + o * size + i, static_cast<std::uint8_t>(v >> (8 * i)));
  }
}

// Codes below 128 give their size in bits, the others in bytes: four channels of 16 bits give 64
// or 8. The cast keeps the low eight bits.
std::uint8_t SizeByte(int code, int count, int width) {
  int bits = count * width;
  return static_cast<std::uint8_t>(code < 128 ? bits : bits / 8);
}

// The order of the appends is the file layout: idle mask, idle values, start bytes, system and
// trace bytes, the count of used slots, then the module records.
std::string Image(const std::array<const CQJVModule*, kSlots>& slots, const std::uint8_t (&sys)[8],
                  const std::uint8_t (&trace)[8]) {
  std::uint8_t mask[kTable], values[kTable];
  // Bytes that belong to no module keep these defaults, all ones in the mask and zero in the
  // values.
  std::memset(mask, 0xFF, sizeof mask);
  std::memset(values, 0, sizeof values);
  for (const CQJVModule* m : slots)
    if (m) WriteIdle(mask, *m, true);
  for (const CQJVModule* m : slots)
    if (m) WriteIdle(values, *m, false);
  std::string out(reinterpret_cast<const char*>(mask), sizeof mask);
  out.append(reinterpret_cast<const char*>(values), sizeof values);
  // Input starts fill the first half, output starts the second. An empty slot or a missing start
  // leaves 0, which reads the same as a start at word 0.
  std::uint8_t starts[2 * kSlots] = {};
  int used = 0;
  for (int n = 0; n < kSlots; ++n) {
    const CQJVModule* m = slots[static_cast<std::size_t>(n)];
    if (!m) continue;
    ++used;
    if (m->iwStart >= 0) starts[n] = static_cast<std::uint8_t>(m->iwStart);
    if (m->owStart >= 0) starts[kSlots + n] = static_cast<std::uint8_t>(m->owStart);
  }
  out.append(reinterpret_cast<const char*>(starts), sizeof starts);
  out.append(reinterpret_cast<const char*>(sys), 8);
  out.append(reinterpret_cast<const char*>(trace), 8);
  out.push_back(static_cast<char>(used));
  // Empty slots are held back until a module follows, then written as four zero bytes each, the
  // length of a record without parameters. Empty slots behind the last module therefore add
  // nothing.
  int empty = 0;
  for (const CQJVModule* m : slots) {
    if (!m) {
      ++empty;
      continue;
    }
    out.append(static_cast<std::size_t>(4 * empty), '\0');
    empty = 0;
    // Held to 0 to 64 because it sets both the length byte and how much is read from params.
    int count = m->paramByteCount < 0 ? 0 : m->paramByteCount > 64 ? 64 : m->paramByteCount;
    out.push_back(static_cast<char>(m->code));
    out.push_back(static_cast<char>(SizeByte(m->code, m->inputs, m->inputWidth)));
    out.push_back(static_cast<char>(SizeByte(m->code, m->outputs, m->outputWidth)));
    out.push_back(static_cast<char>(count));
    out.append(reinterpret_cast<const char*>(m->params), static_cast<std::size_t>(count));
  }
  return out;
}

}  // namespace

std::string CQJVKonfDoc::ImageBytes() const {
  std::array<const CQJVModule*, kSlots> slots{};
  for (int n = 0; n < kSlots; ++n) slots[static_cast<std::size_t>(n)] = GetModule(n);
  return Image(slots, sysParams, traceParams);
}

bool CQJVKonfDoc::WriteImage(const std::string& path) const {
  // file-io: CQJVKonfDoc::WriteImage
  return plat::WriteFileAtomic(path, ImageBytes());
}

// Builds an image with a single module, code 208 in slot 0, and default parameters throughout. The
// slot array holds a bare pointer, so node has to live until Image has returned.
std::string DefaultImageBytes() {
  ModulePtr node = NewModuleByCode(208, 1, 8, 0, 0);
  GetParamDefaults(node->catIndex, node->params);
  std::uint8_t sys[8], trace[8];
  GetSysParamDefaults(sys);
  GetTraceDefaults(trace);
  std::array<const CQJVModule*, kSlots> slots{};
  slots[0] = node.get();
  // A new project's image names no start, whatever the defaults of the code would give.
  return Image(slots, sys, trace);
}

}  // namespace rio
