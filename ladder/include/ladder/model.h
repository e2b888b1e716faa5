// A ladder program as the document, the compiler and the printout see it.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "ladder/network.h"
#include "ladder/search.h"

namespace ladder {

class Model {
 public:
  Model() : list_(std::make_unique<NetworkList>()) {}  // without undo stack
  virtual ~Model() = default;
  NetworkList& GetNetworkList() { return *list_; }
  const NetworkList& GetNetworkList() const { return *list_; }
  // Replaces the list by a deep copy of list, without undo stack.
  void AssignCopy(const NetworkList& list) { list_ = list.Clone(nullptr); }
  // 1 when a network's label or comment or an element's operand texts match.
  virtual int Find(const SearchRequest& request) const;

 private:
  std::unique_ptr<NetworkList> list_;
};

}  // namespace ladder
