#include "backend/tree.h"

#include "il/il.h"

namespace backend {

namespace {

// Freed nodes of this thread, chained through their first bytes; bounded, the rest go back.
struct FreeNodes {
  static constexpr int kKeep = 4096;
  void* first = nullptr;
  int count = 0;
  ~FreeNodes() {
    while (first) {
      void* next = *static_cast<void**>(first);
      ::operator delete(first);
      first = next;
    }
    count = kKeep;  // a node freed later still on this thread goes straight back
  }
};
thread_local FreeNodes t_free;

}  // namespace

void* Node::operator new(std::size_t size) {
  FreeNodes& f = t_free;
  if (size == sizeof(Node) && f.first) {
    void* p = f.first;
    f.first = *static_cast<void**>(p);
    --f.count;
    return p;
  }
  return ::operator new(size);
}

void Node::operator delete(void* p, std::size_t size) noexcept {
  FreeNodes& f = t_free;
  if (p && size == sizeof(Node) && f.count < FreeNodes::kKeep) {
    *static_cast<void**>(p) = f.first;
    f.first = p;
    ++f.count;
    return;
  }
  ::operator delete(p);
}

Node::~Node() {
  // Each subtree is rotated into a chain down `right` and freed link by link: no recursion and
  // nothing to allocate, so every node freed this way finds both its children gone.
  for (NodePtr* side : {&left, &right}) {
    NodePtr root = std::move(*side);
    while (root) {
      if (root->left) {
        NodePtr l = std::move(root->left);
        root->left = std::move(l->right);
        l->right = std::move(root);
        root = std::move(l);
      } else {
        root = std::move(root->right);
      }
    }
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
