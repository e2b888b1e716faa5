#include "remoteio/project_defaults.h"

#include "remoteio/catalog.h"
#include "remoteio/document.h"
#include "remoteio/module.h"

namespace rio {

// The section names the node with one 8-bit output as well; the image does not (it describes
// the node alone until the first save).
core::RemoteIoServices::DefaultSection ProjectDefaults::NewProjectSection() {
  DefaultSection d;
  ModulePtr node = NewModuleByCode(208, 1, 8, 1, 8);
  GetParamDefaults(node->catIndex, node->params);
  d.haveModule = true;
  d.moduleLine = FormatModuleLine(*node);
  d.params = FormatParamBytes(*node);
  d.idle = FormatIdleValues(*node);
  d.fail = FormatFailValues(*node);
  std::uint8_t sys[8], trace[8];
  GetSysParamDefaults(sys);
  GetTraceDefaults(trace);
  d.sysData = FormatSysBytes(sys);
  d.traceParams = FormatSysBytes(trace);
  return d;
}

std::string ProjectDefaults::DefaultImage() { return rio::DefaultImageBytes(); }

}  // namespace rio
