// Expression trees that the parser hands to the code generator, one sentence or step at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace backend {

// Node types beyond the keyword characters: the list node and the comparison codes.
enum NodeType : int {
  kList = '!',
  kStepNode = '#',
  kStepSentences = '%',
  kLoadWords = 'L',
  kLeaf = 'l',
};

struct Node {
  bool inner = false;   // kind mark: false leaf, true inner node
  int type = kLeaf;     // leaf: 'l' (or 'a' for OTHRW NOP); inner: see the parser
  std::string letters;  // leaf: operand letters, "@", "#", "c"/"g", "b", "z0".."z8"
  std::int64_t num = 0;
  std::int64_t sub = 0;
  std::unique_ptr<Node> left;
  std::unique_ptr<Node> right;

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // Frees the subtrees without one nested call per node: a long chain would exhaust the stack.
  ~Node();

  // Every sentence builds and frees a tree: freed nodes are kept per thread for the next ones.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
};
using NodePtr = std::unique_ptr<Node>;

NodePtr MakeLeaf(std::string letters, std::int64_t num, std::int64_t sub);
NodePtr MakeNode(int type, NodePtr left, NodePtr right);

// A compact text form for tests: leaves as their letters and numbers, inner nodes as
// (type left right); comparison types print as their relation.
std::string Dump(const Node* n);

}  // namespace backend
