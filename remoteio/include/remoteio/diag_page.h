// What the terminal reports about itself while online: the Diagnosis page of a module, and the
// System Data and System Status pages of the system sheet. Each reads the terminal when it opens
// and keeps the result in the document.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "remoteio/document.h"
#include "remoteio/online_texts.h"
#include "remoteio/page_terminal.h"

namespace rio {

// The images of a status code: the 32-pixel status picture and the list's state image.
int StatusImage(int code);
int CodeStateImage(int code);

// The texts of status codes for one page: the catalogue's, else asked of the terminal once.
class CodeTexts {
 public:
  explicit CodeTexts(PageTerminal* terminal);
  std::string Text(int code) { return texts_.ErrorText(code); }

 private:
  DiagnosisTexts texts_;
};

class DiagPage {
 public:
  DiagPage(CQJVKonfDoc& doc, int slot, PageTerminal* terminal);

  static std::string ChannelHeader();
  static std::string DiagnosisHeader();
  static std::string EmptyText();

  // Upload bit 1 for the slot; the nominal module takes the diagnosis bytes. False when the read
  // failed or met another module (then 4017 is shown).
  bool Read();
  // "%d - %s" of the module's status code.
  std::string StatusText();
  int StatusPicture() const;
  // The channels with a diagnosis, inputs first.
  std::vector<const QJVChannel*> Rows() const;
  std::string ChannelText(const QJVChannel& c) const;
  std::string DiagnosisText(const QJVChannel& c);

 private:
  CQJVKonfDoc& doc_;
  int slot_;
  PageTerminal* terminal_;
  CodeTexts texts_;
};

class SystemDataPage {
 public:
  SystemDataPage(CQJVKonfDoc& doc, PageTerminal* terminal);

  static std::string ParameterHeader();
  static std::string ValueHeader();
  static std::string EmptyText();

  // Upload bit 3, and bit 22 while the document has no configuration lines yet.
  bool Read();
  // The first 31 configuration lines.
  std::vector<std::array<int, 5>> Rows() const;
  std::string Name(const std::array<int, 5>& line) const;
  std::string Value(const std::array<int, 5>& line) const;
  // Clear Force Table: the force tables of all modules.
  bool ClearForceTables();
  const std::uint8_t* Info() const { return info_; }

 private:
  CQJVKonfDoc& doc_;
  PageTerminal* terminal_;
  std::uint8_t info_[16] = {};
};

class SystemStatusPage {
 public:
  SystemStatusPage(CQJVKonfDoc& doc, PageTerminal* terminal);

  // Upload bit 5.
  bool Read();
  // "%d - %s (Module #%d)", or the text of code 0 ("No error" without one).
  std::string StatusText();
  int StatusPicture() const { return bytes_[0] != 0 ? 2 : 0; }
  // Box 0 to 7 ("Valve" to "Other"): lit while its fault bit is set.
  bool BoxLit(int box) const { return box >= 0 && box < 8 && (bytes_[0] >> box & 1) != 0; }
  const std::uint8_t* Bytes() const { return bytes_; }

 private:
  CQJVKonfDoc& doc_;
  PageTerminal* terminal_;
  std::uint8_t bytes_[8] = {};
  DiagnosisTexts asked_;
};

}  // namespace rio
