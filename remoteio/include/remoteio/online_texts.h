// The online view's texts of a slot: the diagnosis of its module and its state image. An error
// text the catalogue lacks is asked once per code through the query and remembered.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "remoteio/module.h"

namespace rio {

class DiagnosisTexts {
 public:
  // Asks the terminal for the text of an error number; empty when none came.
  using Query = std::function<std::string(int error)>;
  explicit DiagnosisTexts(Query ask = {}) : ask_(std::move(ask)) {}

  // "e - text (O c)", "e - text (I c)" or "e - text"; empty for error 0.
  std::string Text(const CQJVModule& m);
  // 0 for error 0, 3 for 1-127, 4 for 128-199, 2 for 200-255.
  static int StateImage(const CQJVModule& m);
  // The catalogue's text of an error number, else the terminal's (asked once), else "?".
  std::string ErrorText(int error);

 private:
  Query ask_;
  std::map<int, std::string> asked_;  // for the online session
};

}  // namespace rio
