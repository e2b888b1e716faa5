// The configurators' printed reports: a job on the page engine whose pages are laid out in
// millimetres from the top-left corner inside 10 mm margins, Arial text, frames and rules.
#pragma once
#include <memory>
#include <string_view>

#include "plat/print_device.h"

namespace busconfig {

struct ReportFont {
  int points = 10;
  bool bold = false;
};
enum class ReportAlign { kLeft, kCentre };

class ReportJob {
 public:
  static constexpr double kMarginMm = 10;
  // false when no job starts (the page engine has said why).
  bool Start(std::unique_ptr<plat::PrintDevice> printer);
  // false when the printer failed or the job was cancelled.
  bool End();
  void StartPage();
  void EndPage();
  // The area inside the margins.
  double WidthMm() const { return widthMm_; }
  double HeightMm() const { return heightMm_; }
  // Text whose cell top is at y; centred within width from x.
  void Text(double xMm, double yMm, std::string_view text, ReportFont font = {}, ReportAlign align = ReportAlign::kLeft,
            double widthMm = 0);
  void Frame(double leftMm, double topMm, double rightMm, double bottomMm);
  void Rule(double yMm);

 private:
  int X(double mm) const;
  int Y(double mm) const;
  plat::PrintCaps caps_{};
  double widthMm_ = 0, heightMm_ = 0;
};

}  // namespace busconfig
