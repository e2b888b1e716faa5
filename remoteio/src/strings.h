// The remote-I/O configurator's own texts.
#pragma once
#include <string>

namespace rio {

enum : unsigned {
  kStrModuleMissing = 4006,
  kStrModuleTooMuch = 4007,
  kStrCodesDiffer = 4008,
  kStrChannelsDiffer = 4009,
  kStrMappingDiffers = 4086,
  kStrParamsDiffer = 4087,
  kStrIdleDiffers = 4091,
  kStrFailDiffers = 4092,
  kStrDisplayVariant0 = 4010,
  kStrDisplayCode = 4011,
  kStrOutputChannel = 4012,
  kStrInputChannel = 4013,
  kStrInvalidFormat = 4026,
  kStrNoFreeIW = 4039,
  kStrNoFreeOW = 4040,
  kStrInsertFailed = 4049,
  kStrOWCollision = 4056,
  kStrIWCollision = 4057,
  kStrFailedToSend = 4020,
  kStrLogTimeout = 4021,
  kStrLogError = 4022,
  kStrLogAborted = 4023,
  kStrCommandFailed = 4024,
  kStrAborted = 4025,
  kStrConfigOk = 4085,
  kStrOn = 7005,
  kStrOff = 7006,
};

std::string Text(unsigned id);

}  // namespace rio
