/*
 * Moves the result of an upload into the document, or into an ActualConfiguration that can be
 * compared with it. The functions take the modules out of the UploadResult by move, so a result
 * serves only one of them. The two that fill the document reset it first, place the modules next
 * and copy the remaining fields last, because the reset would wipe parameters, trace and line
 * lists.
 */
#include "remoteio/commands.h"

#include <cstring>

namespace rio {
namespace {

void TakeFields(CQJVKonfDoc& doc, UploadResult& r) {
  std::memcpy(doc.sysParams, r.sysParams, 8);
  std::memcpy(doc.traceParams, r.traceBytes, 8);
  doc.forceMode = r.forceMode;
  doc.idleMode = r.idleMode;
  doc.failMode = r.failMode;
  std::memcpy(doc.sysInfo, r.sysInfo, sizeof doc.sysInfo);
  std::memcpy(doc.sysDiagnosis, r.sysDiagnosis, sizeof doc.sysDiagnosis);
  doc.systemTime = r.time;
  doc.traceEntries = std::move(r.trace);
  doc.traceStatus = r.traceStatus;
  doc.sysParamLines = std::move(r.sysParamLines);
  doc.sysConfigLines = std::move(r.sysConfigLines);
  doc.menu = r.menu;
  // A moved-from container is valid, but its content is unspecified; clearing makes the lists
  // empty for certain.
  r.trace.clear();
  r.sysParamLines.clear();
  r.sysConfigLines.clear();
}

}  // namespace

void TakeRefresh(CQJVKonfDoc& doc, UploadResult& r) {
  doc.Reset();
  doc.SetModified(true);
  for (int s = 0; s < kSlots; ++s) {
    ModulePtr& m = r.modules[static_cast<std::size_t>(s)];
    if (m) doc.SetModule(s, std::move(m));
  }
  TakeFields(doc, r);
  doc.SetModified(true);
}

// Unlike TakeRefresh, this puts each module through AllocateIO, which may shift its words; a
// module that finds no room is dropped.
void TakeActualAsNominal(CQJVKonfDoc& doc, UploadResult& r) {
  doc.Reset();
  doc.SetModified(true);
  for (int s = 0; s < kSlots; ++s) {
    ModulePtr& m = r.modules[static_cast<std::size_t>(s)];
    if (m && !doc.AllocateIO(s, m)) m.reset();
  }
  TakeFields(doc, r);
  doc.SetModified(true);
}

ActualConfiguration TakeActual(UploadResult& r) {
  ActualConfiguration a;
  for (int s = 0; s < kSlots; ++s) a.modules[static_cast<std::size_t>(s)] = std::move(r.modules[static_cast<std::size_t>(s)]);
  std::memcpy(a.sysParams, r.sysParams, 8);
  std::memcpy(a.traceParams, r.traceBytes, 8);
  for (const auto& l : r.sysParamLines) a.sysParamLines.push_back({l[0], 64, l[2], l[3], l[4]});
  a.idleOffered = r.menu.idle;
  a.failOffered = r.menu.failSafe;
  return a;
}

}  // namespace rio
