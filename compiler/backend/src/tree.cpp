#include "backend/tree.h"

#include <vector>

#include "il/il.h"

namespace backend {

Node::~Node() {
  if (!left && !right) return;
  std::vector<NodePtr> pending;
  if (left) pending.push_back(std::move(left));
  if (right) pending.push_back(std::move(right));
  while (!pending.empty()) {
    NodePtr n = std::move(pending.back());
    pending.pop_back();
    if (n->left) pending.push_back(std::move(n->left));
    if (n->right) pending.push_back(std::move(n->right));
  }
}

NodePtr MakeLeaf(std::string letters, std::int64_t num, std::int64_t sub) {
  auto n = std::make_unique<Node>();
  n->letters = std::move(letters);
  n->num = num;
  n->sub = sub;
  return n;
}

NodePtr MakeNode(int type, NodePtr left, NodePtr right) {
  auto n = std::make_unique<Node>();
  n->inner = true;
  n->type = type;
  n->left = std::move(left);
  n->right = std::move(right);
  return n;
}

std::string Dump(const Node* n) {
  if (!n) return "-";
  if (!n->inner) {
    if (n->type == 'a') return "NOP";
    // letters, NUM and, when set, ":" SUB; calls keep their kind in SUB and skip it
    std::string s = n->letters + std::to_string(n->num);
    if (n->sub && n->letters != "c" && n->letters != "g") s += ":" + std::to_string(n->sub);
    return s;
  }
  std::string type;
  switch (n->type) {
    case il::kLess: type = "<"; break;
    case il::kGreater: type = ">"; break;
    case il::kNotEqual: type = "<>"; break;
    case il::kLessEqual: type = "<="; break;
    case il::kEqual: type = "="; break;
    case il::kGreaterEqual: type = ">="; break;
    default: type = std::string(1, static_cast<char>(n->type));
  }
  return "(" + type + " " + Dump(n->left.get()) + " " + Dump(n->right.get()) + ")";
}

}  // namespace backend
