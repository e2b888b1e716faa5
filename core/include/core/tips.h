// Tip of the Day: one tip at a time from the tips file, the position and the start-up choice
// kept per language in the program settings.
#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The next tip from pos: lines (of at most 999 characters, the line end included) that begin
// with a blank, a tab, a line end or ";" are not tips. At the end the search goes on from the
// start; a whole pass without a tip gives an empty tip. pos becomes the position behind the
// tip. Any bytes and any position are taken.
std::string NextTipIn(std::string_view data, std::size_t& pos);

// The file time as the 24-character local date text "Wed Jan 02 02:03:55 2002".
std::string TipTimeText(std::time_t t);

class CTipOfDay {
 public:
  // settingsFile: ZVK.INI; resourceDll: the language folder, also the section's suffix.
  // candidates: where the tips file is looked for, in order.
  CTipOfDay(std::string settingsFile, std::string resourceDll, const std::vector<std::string>& candidates);
  // Writes the position back when a file was open.
  ~CTipOfDay();
  CTipOfDay(const CTipOfDay&) = delete;
  CTipOfDay& operator=(const CTipOfDay&) = delete;

  bool HasFile() const { return data_.has_value(); }
  bool StartUp() const { return startUp_; }
  const std::string& Tip() const { return tip_; }
  // A seek that failed: the view shows "Trouble reading the tips file".
  bool ReadTrouble() const { return trouble_; }
  void Next();
  // Close: the check box's state is kept as the start-up choice.
  void Close(bool showAtStartUp);

  // The places of the tips file: "<resourceDll>/tips.txt" relative to the current folder,
  // then "tips.txt" there.
  static std::vector<std::string> Candidates(const std::string& currentDir, const std::string& resourceDll);

 private:
  std::string Section() const { return "Tip" + resourceDll_; }
  std::string settings_;
  std::string resourceDll_;
  std::optional<std::string> data_;
  std::size_t pos_ = 0;
  bool startUp_ = true;
  bool trouble_ = false;
  std::string tip_;
};

}  // namespace core
