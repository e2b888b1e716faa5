// The common font and colour dialogs. Tests install a handler that answers instead of a window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace platui {

struct FontChoice {
  std::string face;
  int points = 0;  // 0: none
  int weight = 400;
  bool italic = false;
};

struct FontDialogRequest {
  FontChoice initial;
  bool fixedPitchOnly = false;
  QWidget* owner = nullptr;
};

// false for Cancel.
bool RunFontDialog(const FontDialogRequest& request, FontChoice& chosen);
using FontDialogHandler = std::function<bool(const FontDialogRequest& request, FontChoice& chosen)>;
void SetFontDialogHandlerForTesting(FontDialogHandler handler);

// Colours are colour values: red in the lowest byte, blue in the third. false for Cancel.
bool RunColorDialog(std::uint32_t initial, std::uint32_t& chosen, QWidget* owner);
using ColorDialogHandler = std::function<bool(std::uint32_t initial, std::uint32_t& chosen)>;
void SetColorDialogHandlerForTesting(ColorDialogHandler handler);

}  // namespace platui
