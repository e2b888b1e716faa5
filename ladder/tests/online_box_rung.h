// A rung to draw online, shared by the drawing and picture tests: the contacts StartBtn and
// StopBtn with comments, the coil MotorOn (all OFF), a "+" box whose sum goes to MW2 (7), and a
// module call with its record MW20 (42) and an unused record.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ladder/element.h"
#include "ladder/pou.h"

namespace laddertest {

struct OnlineBoxRung {
  OnlineBoxRung() {
    using namespace ladder;
    auto series = std::make_unique<Serial>();
    for (const char* name : {"StartBtn", "StopBtn"}) {
      auto c = std::make_unique<Contact>(name);
      c->SetComment(std::string(name) == "StartBtn" ? "Start button" : "Stop button");
      c->monitor = Watch(name, 0, 0, "OFF");
      series->children.push_back(std::move(c));
    }
    rung.input = std::move(series);
    rung.coils.Add("MotorOn").monitor = Watch("MotorOn", 0, 0, "OFF");
    auto plus = std::make_unique<Box>("+");
    plus->Pins().push_back(std::make_unique<Operand>("MW0"));
    plus->Pins().push_back(std::make_unique<Operand>("MW1"));
    plus->SetStandalone(true);
    auto sum = std::make_unique<Assign>();
    sum->inner = std::move(plus);
    sum->coils.Add("MW2").monitor = Watch("MW2", 3, 7, "7");
    rung.further.push_back(std::move(sum));
    auto call = std::make_unique<Box>("CMP5", true);
    call->Pins().push_back(std::make_unique<Operand>("MW3"));
    call->Outputs().Add("MW20").monitor = Watch("MW20", 3, 42, "42");
    // An item of its own, as an older list gave it: still nothing to show.
    call->Outputs().Add("").monitor = Watch("", 3, 0, "0");
    call->SetStandalone(true);
    rung.further.push_back(std::move(call));
  }
  // An item of the type (0 bit, 3 word) with a value read.
  ladder::WatchItem* Watch(const std::string& operand, int type, int value, const std::string& text) {
    items.push_back(ladder::LDCreateWatchItem(ladder::LDCreateType(type), operand));
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), 0};
    items.back()->SetValue(bytes, true);
    items.back()->SetValueText(text);
    return items.back().get();
  }
  const ladder::Contact& ContactAt(size_t i) const {
    return static_cast<const ladder::Contact&>(*static_cast<const ladder::Group&>(*rung.input).children[i]);
  }
  const ladder::Coil& Target() const {
    return *static_cast<const ladder::Assign&>(*rung.further[0]).coils.At(0);
  }
  std::vector<std::unique_ptr<ladder::WatchItem>> items;
  ladder::Rung rung;
};

}  // namespace laddertest
