// The remote-I/O part of a new project from the catalogue: the bus node's section lines and the
// default controller image. The application installs it with core::SetRemoteIoServices once the
// catalogue is initialised.
#pragma once
#include <core/services.h>

namespace rio {

class ProjectDefaults : public core::RemoteIoServices {
 public:
  DefaultSection NewProjectSection() override;
  std::string DefaultImage() override;
};

}  // namespace rio
