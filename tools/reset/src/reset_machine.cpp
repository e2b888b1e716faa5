/*
 * Drives the reset dialogue over a serial line, one small step per Tick, with state_ telling which
 * step is due. The path runs from opening the port (0) through a burst of ^C (11) to the prompt
 * check (30), then the flash command (50), its result (60) and the wait for the restart (70),
 * ending in 99. Replies gather in a receive log that the steps search for fixed words and empty
 * when older bytes must not count. Choosing a target or port closes the line and returns to state
 * 0, so the next Tick opens it with the new settings.
 */
#include "reset/reset_machine.h"

#include <cstdio>
#include <cstdlib>

#include "plat/files.h"
#include "plat/ini.h"
#include "plat/text.h"

namespace reset {

namespace {

const Texts kEnglish = {
    "Resetting %s on COM%d",
    "COM%d opened\r\nConnect Cable to COM port and\r\nswitch Controller Off / On",
    "QXW responded\r\nStarting Flash reorganisation",
    "Flash reorganised\r\nRestarting QXW",
    "Flash reorganisation failed",
    "QXW reset O.K.",
    "Flash reorganised, but QXW did not restart\r\nswitch Controller Off / On",
    "Cancel",
    "OK",
};
const Texts kGerman = {
    "%s auf COM%d wird zurückgesetzt",
    "COM%d geöffnet\r\nVerbinden Sie das Kabel mit der COM-Schnittstelle\r\nund schalten Sie die Steuerung Aus/Ein",
    "QXW hat geantwortet\r\nFlash-Reorginisation wird gestartet",
    "Flash reorganisiert\r\nQXW wird neu gestartet",
    "Flash-Reorganisation ist fehlgeschlagen",
    "QXW wurde erfolgreich zurückgesetzt",
    "Flash reorganisiert, aber QXW ist nicht neu gestartet\r\nschalten Sie die Steuerung Aus/Ein",
    "Abbrechen",
    "OK",
};

// Leading decimal digits; 0 when there are none.
int LeadingNumber(std::string_view s) {
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    // Stops long input before it can overflow: the largest result is 1000000 * 10 + 9 = 10000009,
    // which fits an int.
    if (v > 1000000) break;
  }
  return static_cast<int>(v);
}

std::string Format(const char* format, int number) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, number);
  return buf;
}

std::string Format(const char* format, const std::string& text, int number) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, text.c_str(), number);
  return buf;
}

}  // namespace

// The tables are UTF-8 in the source; the program's texts are code-page bytes.
Texts InCodePage(Texts t) {
  // A text field added to Texts has to be added to this list too, or it stays UTF-8.
  for (const char* Texts::*f : {&Texts::progressCaption, &Texts::portOpened, &Texts::monitorReached, &Texts::reorganised,
                                &Texts::failed, &Texts::done, &Texts::noRestart, &Texts::cancel, &Texts::ok})
    t.*f = plat::Utf8LiteralToAnsi(t.*f);
  return t;
}

const Texts& TextsFor(Language lang) {
  // Converted once, on the first call. ResetMachine keeps a reference to its table, so both must
  // outlive it.
  static const Texts english = InCodePage(kEnglish), german = InCodePage(kGerman);
  return lang == Language::German ? german : english;
}

Language LanguageFromSettings(const std::string& dir) {
  // file-io: LanguageFromSettings
  return plat::GetProfileString(plat::InDir(dir, "ZVK.INI"), "PREFERENCES", "LANGUAGE", "GB") == "D"
             ? Language::German
             : Language::English;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  if (!args.empty()) {
    std::string_view p = args[0];
    // "com3" and "3" both give 3; "COM" alone gives port 0 with portGiven set.
    if (p.size() >= 3 && plat::EqualNoCase(p.substr(0, 3), "COM")) p.remove_prefix(3);
    c.port = LeadingNumber(p);
    c.portGiven = true;
  }
  // Without a second argument the target stays 0, while an unrecognised name becomes 4, the last
  // entry of kTargets.
  if (args.size() >= 2) {
    const std::string& t = args[1];
    if (plat::EqualNoCase(t, "QXW2"))
      c.target = 1;
    else if (plat::EqualNoCase(t, "QXWX"))
      c.target = kTargetQjv;
    else if (plat::EqualNoCase(t, "QXW"))
      c.target = 0;
    else if (plat::EqualNoCase(t, "TQ0y"))
      c.target = 3;
    else
      c.target = 4;
  }
  return c;
}

int ParsePortBox(std::string_view text) {
  if (text.substr(0, 3) == "COM") text.remove_prefix(3);
  return LeadingNumber(text);
}

unsigned BaudFor(int target) { return target == kTargetQjv ? 57600 : 9600; }

ResetMachine::ResetMachine(Line& line, Language lang) : line_(line), lang_(lang), texts_(TextsFor(lang)) {}

void ResetMachine::SelectTarget(int index) {
  if (index < 0 || index >= static_cast<int>(kTargets.size())) index = static_cast<int>(kTargets.size()) - 1;
  line_.Close();
  targetText_ = kTargets[static_cast<std::size_t>(index)];
  state_ = 0;
  baud_ = BaudFor(index);
}

void ResetMachine::SelectPort(int port) {
  line_.Close();
  port_ = port;
  state_ = 0;
}

bool ResetMachine::LogHas(std::string_view text) const {
  return logLength_ != 0 && ReceiveLog().find(text) != std::string_view::npos;
}

void ResetMachine::Receive() {
  const std::string got = line_.Read(256);
  if (got.empty()) return;
  // The log holds at most 512 + 256 bytes: it starts over once it passes 512.
  got.copy(log_.data() + logLength_, got.size());
  logLength_ += got.size();
  log_[logLength_] = '\0';
  // Keeps the whole log so far, not just the new bytes: reading "A" and then ">" adds the entries
  // "A" and "A>".
  commLog_.emplace_back(log_.data(), logLength_);
  if (logLength_ > 512) logLength_ = 0;
}

void ResetMachine::Tick() {
  // In state 0 the port is not open yet. Reading before the switch lets the step below see what
  // came in since the last tick.
  if (state_ != 0) Receive();
  switch (state_) {
    case 0: {
      info_ = Format(texts_.progressCaption, targetText_, port_);
      std::string error;
      if (!line_.Open(port_, baud_, error)) {
        status_ = error;
        // state_ stays 0, so the port is tried again after a second.
        intervalMs_ = 1000;
        return;
      }
      status_ = Format(texts_.portOpened, port_);
      state_ = 10;
      return;
    }
    case 10:
      intervalMs_ = 50;
      counter_ = 0;
      state_ = 11;
      return;
    case 11:
      Send("\x03");
      ++counter_;
      // The 201st send moves on: at 50 ms a tick, the user has about ten seconds to switch the
      // controller off and on.
      if (counter_ > 200) state_ = 20;
      return;
    case 20:
      Send("y\r");
      EmptyLog();
      state_ = 21;
      return;
    case 21:
      Send("txon\r");
      state_ = 22;
      return;
    case 30:
      state_ = LogHas("A>") ? 50 : 31;
      return;
    case 31:
      Send("\x14\r");
      EmptyLog();
      state_ = 32;
      return;
    case 40:
      // The running firmware answered the probe: make it restart into the boot monitor.
      if (LogHas("TARVO")) Send("l_boot\r");
      // Back to the ^C burst with or without an answer, so the search for the prompt repeats until
      // it is found or another target or port is chosen.
      state_ = 10;
      return;
    case 50:
      status_ = texts_.monitorReached;
      Send("chkffs /p\r");
      intervalMs_ = 100;
      EmptyLog();
      state_ = 51;
      return;
    case 60:
      // States 51 to 59 only wait, so this looks about one second (ten ticks of 100 ms) after
      // chkffs was sent.
      if (LogHas("preparation done")) {
        status_ = texts_.reorganised;
        Send("reboot\r");
        EmptyLog();
        counter_ = 0;
        state_ = 70;
      } else {
        status_ = texts_.failed;
        state_ = 99;
      }
      return;
    case 70:
      if (LogHas("TARVO")) {
        status_ = texts_.done;
        succeeded_ = true;
        state_ = 71;
        return;
      }
      // Polling without end would leave the user waiting for ever: give up after a while.
      if (counter_ >= kRestartPolls) {
        status_ = texts_.noRestart;
        state_ = 99;
        return;
      }
      // Emptied before each probe, so only bytes received since the last one can hold the banner.
      // 150 probes at 100 ms make about 15 seconds.
      EmptyLog();
      Send("\x14\r");
      ++counter_;
      return;
    case 99:
      return;
    default:
      // The waiting states 22-29, 32-39, 51-59 and 71-98 only count on.
      ++state_;
      return;
  }
}

}  // namespace reset
