// The benchmarks' ladder program of 10,000 networks: contacts in series and parallel, two
// coils, an assignment of an addition, and a two-line comment each.
#pragma once
#include <memory>
#include <string>

#include "editors/operand.h"
#include "ladder/network.h"

namespace benchprogram {

using namespace ladder;

// Builds the tree bottom up, each part moved into its owner once it is filled. Network 130 reads
// I2.2 and (Sym130 or not F130), drives O2.2 and Lamp130, and assigns FW30 + V130 to FW130.
inline std::unique_ptr<Network> MakeNetwork(int i) {
  auto rung = std::make_unique<Rung>();
  auto serial = std::make_unique<Serial>();
  // This contact must stay the first child of the serial: the editor benchmark takes children[0]
  // of the input as the contact to negate.
  serial->children.push_back(std::make_unique<Contact>("I" + std::to_string(i % 64) + "." +
                                                       std::to_string(i % 8)));
  auto par = std::make_unique<Parallel>();
  par->children.push_back(std::make_unique<Contact>("Sym" + std::to_string(i)));
  auto neg = std::make_unique<Contact>("F" + std::to_string(i % 256));
  neg->SetNegated(true);
  neg->SetComment("interlock " + std::to_string(i));
  par->children.push_back(std::move(neg));
  serial->children.push_back(std::move(par));
  rung->input = std::move(serial);
  rung->coils.Add("O" + std::to_string(i % 64) + "." + std::to_string(i % 8));
  rung->coils.Add("Lamp" + std::to_string(i)).SetSetResetForTesting(true);
  auto assign = std::make_unique<Assign>();
  auto box = std::make_unique<Box>();
  box->ApplyText("+", DefaultHost());
  box->Pins()[0] = std::make_unique<Operand>("FW" + std::to_string(i % 100));
  box->Pins()[1] = std::make_unique<Operand>("V" + std::to_string(i));
  assign->inner = std::move(box);
  // Sums go to FW100 to FW199 while pin 0 reads FW0 to FW99, so no network writes a word another
  // one adds from.
  assign->coils.Add("FW" + std::to_string(100 + i % 100));
  rung->further.push_back(std::move(assign));
  auto net = std::make_unique<Network>(std::move(rung), "Network " + std::to_string(i) +
                                                            "\r\nsecond line of the comment");
  if (i % 10 == 0) net->label = "L" + std::to_string(i);
  return net;
}

inline NetworkList& Program() {
  static NetworkList* list = [] {
    // The notation is set before the first operand is built, and is not set back afterwards.
    editors::SetDisplayNotation(editors::kEnglish);
    auto* l = new NetworkList;
    for (int i = 0; i < kMaxNetworks; ++i) {
      auto n = MakeNetwork(i);
      l->Add(n);
    }
    return l;
  }();
  return *list;
}

}  // namespace benchprogram
