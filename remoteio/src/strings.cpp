/*
 * Supplies the program's texts by number. Text passes the built-in table and the wanted number to
 * plat::LoadOwnString and returns the resulting string. Placeholders stay in the text: callers
 * fill printf ones such as %d through core::Format, while FillText fills %1 and %2.
 * CheckConfiguration returns the literal numbers 4077 to 4084 and RuleText passes them to Text, so
 * those keys and the rules must change together.
 */
#include "strings.h"

#include <map>
#include <mutex>

#include <plat/resources.h>

namespace rio {
namespace {

// The static table is built on the first call, which C++ makes thread-safe, and lives until the
// program ends, so the returned reference stays valid. The order and type of the printf
// placeholders must match the arguments at each call: kStrDisplayVariant0 takes a string and four
// integers, and with "X", 2, 8, 1 and 16 gives "X (I:2x8, O:1x16)". A text with a bare percent
// sign, such as kStrEnterPercent, must not go through core::Format, which would read it as the
// start of a placeholder.
const std::map<unsigned, std::string>& English() {
  static const std::map<unsigned, std::string> t = {
      {kStrModuleMissing, "Module missing"},
      {kStrModuleTooMuch, "Module too much"},
      {kStrCodesDiffer, "Module codes differ"},
      {kStrChannelsDiffer, "Module channels differ"},
      {kStrMappingDiffers, "IW/OW mapping different"},
      {kStrParamsDiffer, "Parameters differ"},
      {kStrIdleDiffers, "Idle mode differs"},
      {kStrFailDiffers, "Fail safe differs"},
      {kStrDisplayVariant0, "%s (I:%dx%d, O:%dx%d)"},
      {kStrDisplayCode, "Code:%d, I:%dx%d, O:%dx%d"},
      {kStrOutputChannel, "O%d"},
      {kStrInputChannel, "I%d"},
      {kStrFailedToSend, "<-- failed to send."},
      {kStrLogTimeout, "<-- timeout."},
      {kStrLogError, "<-- error."},
      {kStrLogAborted, "<-- aborted."},
      {kStrCommandFailed, "Command '%s' failed."},
      {kStrAborted, "Aborted."},
      {kStrInvalidFormat, "<Invalid Format>"},
      {kStrNoFreeIW, "Cannot insert module, no free IW available."},
      {kStrNoFreeOW, "Cannot insert module, no free OW available."},
      {kStrInsertFailed, "Insertion of module '%s' failed."},
      {kStrOWCollision, "Module #%d collides with module #%d in the OW range. Please modify the configuration."},
      {kStrIWCollision, "Module #%d collides with module #%d in the IW range. Please modify the configuration."},
      {4077, "The configuration may not contain any gaps."},
      {4078, "The configuration may contain only one single pneumatic interface."},
      {4079, "The pneumatic interface must be at the last position."},
      {4080, "There can be only one master module in the configuration."},
      {4081, "Do not mix electrical and pneumatic modules."},
      {4082, "No more than 10 electrical modules are allowed."},
      {4083, "The configuration requires a master module."},
      {4084, "The configuration is empty."},
      {kStrConfigOk, "The configuration is ok."},
      {kStrSystem, "System"},
      {kStrActual, "Actual"},
      {kStrNominal, "Nominal"},
      {kStrNote, "Note"},
      {kStrNoDifferences, "No differences found."},
      {kStrFailsafe, "Failsafe"},
      {kStrIdlemode, "Idlemode"},
      {kStrNoModuleParams, "This modules does not have parameters."},
      {kStrNoSysParams, "No system parameters available."},
      {kStrModuleCaption, "Module #%d"},
      {kStrType, "Type"},
      {kStrIW, "IW"},
      {kStrOW, "OW"},
      {kStrNoTraceParams, "No trace parameters available."},
      {kStrUpload, "Upload"},
      {kStrDownload, "Download"},
      {kStrCode, "Code:%d"},
      {kStrOption, "Option"},
      {kStrClose, "Close"},
      {kStrCancel, "Cancel"},
      {kStrModule, "Module"},
      {kStrComment, "Comment"},
      {kStrSelectSlot, "Select the slot for the module first, please."},
      {kStrIWEditCollision, "Collision with module #%d in the IW range."},
      {kStrOWEditCollision, "Collision with module #%d in the OW range."},
      {kStrEnterInteger, "Please enter an integer."},
      {kStrIntegerBetween, "Please enter an integer between %1 and %2."},
      {kStrNoMoreThan, "Please enter no more than %1 characters."},
      {kStrTitle, "QJV Configuration\n\nQJV\nQJV Configuration Files (*.qjv)\n.qjv\nQJVKonf.Document\nQJV Configuration"},
      {kStrTraceParams, "Trace Parameters"},
      {kStrSystemSettings, "QJV System Settings"},
      {kStrEnterPositive, "Please enter a positive integer."},
      {kStrEnterHex, "Geben Sie bitte eine Hex-Zahl ein (Format $nnnn)."},
      {kStrEnterPercent, "Geben Sie bitte einen Prozent-Wert ein (Format nn%)."},
      {kStrOn, "ON"},
      {kStrOff, "OFF"},
      {kStrUploadDiffers, "Upload not possible.\nActual and nominal configuration for module #%d differ."},
      {kStrDownloadDiffers, "Download not possible.\nActual and nominal configuration for module #%d differ."},
      {kStrOutputs, "Outputs"},
      {kStrInputs, "Inputs"},
      {kStrParameter, "Parameter"},
      {kStrValue, "Value"},
      {kStrStandard, "Standard"},
      {kStrDataCode, "Module code: \t%d\r\n"},
      {kStrDataInputs, "Inputs: \t%dx %d Bit\r\n"},
      {kStrDataOutputs, "Outputs: \t%dx %d Bit\r\n"},
      {kStrDataNoInputs, "Inputs: \tnone\r\n"},
      {kStrDataNoOutputs, "Outputs: \tnone\r\n"},
      {kStrDataSerial, "Serial number: \t%X\r\n"},
      {kStrDataRevision, "Revision: \t%u\r\n"},
      {kStrSystemParameters, "System Parameters"},
      {kStrChannel, "Channel"},
      {kStrDiagnosis, "Diagnosis"},
      {kStrNoChannelDiagnosis, "No channel specific diagnostic information available."},
      {kStrNoOutputs, "The module does not have any outputs."},
      {kStrForce, "Force"},
      {kStrNoChannels, "The module does not have any inputs or outputs."},
      {kStrNoInformation, "No information available."},
  };
  return t;
}

}  // namespace

// Returns the string by value, so a temporary used as Text(id).c_str() inside a core::Format call
// lives until that call has returned; the pointer must not be kept longer.
std::string Text(unsigned id) {
  // One flag serves all numbers, since it is static to the function and not tied to an id.
  static std::once_flag once;
  return plat::LoadOwnString(once, English(), id);
}

// Fills each placeholder once, at its first occurrence, and leaves a text without it unchanged:
// with 0 and 255, "between %1 and %2" becomes "between 0 and 255".
std::string FillText(std::string text, const std::string& a, const std::string& b) {
  if (auto p = text.find("%1"); p != std::string::npos) text.replace(p, 2, a);
  // The search starts again at the front, after a has been put in, so a %2 inside a would be taken
  // for the placeholder.
  if (auto p = text.find("%2"); p != std::string::npos) text.replace(p, 2, b);
  return text;
}

}  // namespace rio
