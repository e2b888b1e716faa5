// Module lines and clipboard texts come from files anyone may edit and from other programs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "remoteio/catalog.h"
#include "remoteio/module.h"
#include "remoteio/steps.h"
#include "scratch.h"

// Runs one input, taken as a single text, through the clipboard, module value, parameter line,
// range, menu and terminal reply parsers in turn. Results are mostly dropped; a trap marks a
// clipboard text that changes on a second pass or an overlong reply message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  riofuzz::Folder();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (rio::ModulePtr m = rio::ParseClipboardText(text)) {
    // The input itself may be formatted differently, so the round trip is checked from this text
    // on.
    std::string again = rio::ClipboardText(*m);
    rio::ModulePtr back = rio::ParseClipboardText(again);
    if (!back || rio::ClipboardText(*back) != again) __builtin_trap();
  }
  if (rio::ModulePtr m = rio::NewModuleByCode(1, 3, 8, 64, 16)) {
    rio::ParseIdleValues(*m, text);
    rio::ParseFailValues(*m, text);
    (void)rio::FormatIdleValues(*m);
  }
  std::uint8_t bytes[64];
  rio::ParseParamBytes(bytes, text);
  (void)rio::FormatHexBytes(bytes, 64);
  (void)rio::ParseRange(text, true);
  (void)rio::ParseRange(text, false);
  if (auto l = rio::ParseModuleParamLine(text)) (void)rio::ParamValue(bytes, 64, *l);
  // With size 8, a field at byte offset 8 lies outside although the array holds 64.
  if (auto l = rio::ParseSysParamLine(text)) (void)rio::ParamValue(bytes, 8, *l);
  (void)rio::MenuOffersFailSafe(text);
  (void)rio::MenuOffersIdle(text);
  // Replies of the terminal.
  std::int32_t v = 0;
  (void)rio::ReplyNumber(text, -1000, 1000, v);
  const auto name = [&text](unsigned) { return text; };
  // Either word gets the whole input as its name text, which may exceed 255 characters.
  for (std::uintptr_t w : {std::uintptr_t{1}, std::uintptr_t{0x20001}})
    if (rio::DecodeReplyMessage(w, 6001, name).text.size() > 255) __builtin_trap();
  return 0;
}
