// The remote-I/O configurator's own texts.
#pragma once
#include <string>

namespace rio {

// Each id is the number handed to Text, so the values are neither consecutive nor in order, and a
// new entry needs an explicit number that no other text uses. The enum is unscoped, so an id
// passes to Text without a cast.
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
  kStrSystem = 4000,
  kStrActual = 4002,
  kStrNominal = 4003,
  kStrNote = 4004,
  kStrNoDifferences = 4005,
  kStrFailsafe = 4027,
  kStrIdlemode = 4034,
  kStrNoModuleParams = 4038,
  kStrNoSysParams = 4041,
  kStrModuleCaption = 4044,
  kStrType = 4052,
  kStrIW = 4053,
  kStrOW = 4054,
  kStrNoTraceParams = 4075,
  kStrUpload = 4076,
  kStrDownload = 4018,
  kStrCode = 4088,
  kStrOption = 4089,
  kStrClose = 3008,
  kStrCancel = 3009,
  kStrOn = 7005,
  kStrOff = 7006,
};

// Some results serve as format patterns: ChannelText passes the channel texts to core::Format with
// one int, so those texts must keep exactly one matching placeholder.
std::string Text(unsigned id);

}  // namespace rio
