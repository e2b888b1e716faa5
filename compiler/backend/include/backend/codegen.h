// The 16-bit x86 code generator of statement-list modules.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/diag.h"
#include "backend/object.h"
#include "backend/tree.h"

namespace backend {

enum class ModuleKind { kProgram, kCmp, kCfm };

// Kind from the fourth character of a module file name (P program, B CMP, F CFM), the number
// from the two digits after it; nullopt-like kProgram/-1 when the name does not say.
ModuleKind ModuleKindFromFileName(const std::string& name);
int ModuleNumberFromFileName(const std::string& name);

struct GenOptions {
  ModuleKind kind = ModuleKind::kProgram;
  int ownNumber = -1;  // RESET P of this number ends the scan
  std::string projectFolder;
  FieldbusProvider fieldbus;
};

class Generator {
 public:
  Generator(Diag& diag, GenOptions options);

  void SetStepProgram() { stepProgram_ = true; }
  // Ladder mode: every unit is a network with its own sentence bit.
  void SetLadder() { ladder_ = true; }
  // One sentence, step or bare action as the parser built it.
  void CompileSentence(NodePtr unit);
  // Frame exit, jump resolution; the object as it goes into the file.
  ModuleObject Finish();

  const std::vector<std::uint8_t>& code() const { return code_; }

 private:
  struct Operand;
  struct DepthGuard;
  struct Label {
    int pos = -1;
    std::vector<int> waiting;
  };

  // emission
  void B(std::initializer_list<int> bytes);
  void Byte(int b);
  void Word(int w);
  int Here() const { return static_cast<int>(code_.size()); }
  void PatchRel16(int site, int target);
  void PatchRel8(int site, int target);
  void JumpToEnd();  // E9 to the end of the scan
  void Push(int opcode);
  void Pop(int opcode);
  [[noreturn]] void Internal(int n);

  // frame and units
  void FrameEntry();
  void Sentence(const Node* s);
  void SentenceParts(const Node* cond, const Node* then, const Node* otherwise);
  void Step(const Node* s);
  void Actions(const Node* list, bool known);
  void Network(const Node* unit);
  void NetworkAction(const Node* a, int k, bool* edge);
  int EdgeGuard(int k);
  void NetworkJump(int n);
  void NetworkReturn();
  void EdgeBit(int k);
  void Action(const Node* a);

  // bits
  void Bit(const Node* n);
  void TestLeaf(const Node* leaf, bool negate);
  bool DirectlyNegatable(const Node* leaf);
  bool Simple(const Node* n);
  void Logic(const Node* n);
  void Compare(const Node* n);
  void EnsureFlags();
  void EnsureAH();
  void Materialize();
  void BitDestination(const Node* op, bool negate);
  void Shift(const Node* op);
  void BitLoad(const Node* chain);
  void FlagToBit(int jcc, int off, int mask);

  // words
  void WordValue(const Node* n);
  void Load(const Node* leaf);
  void Arith(const Node* n);
  void ArithLink(const Node* n);
  void OpMem(int op, const Node* leaf, bool reversed);
  void Divide();
  void Function(int f);
  void StoreWord(const Node* leaf);
  void WordLoad(const Node* l);
  void IncDec(const Node* n, bool inc);

  // actions
  void SetReset(const Node* n, bool set);
  void TimerStart(const Operand& t, int mode);
  void DelayTimer(const Operand& t, bool offDelay);
  void ModuleCall(const Node* n);
  void JumpToStep(int n);
  void ServiceCall(int slot);
  void ServiceCallWith(int value, int slot);
  void WriteSpecialParams(int number);
  void StoreErrorWord();

  // operands
  Operand ResolveBit(const Node* leaf);
  Operand ResolveWord(const Node* leaf);
  void FieldbusWalk(const Operand& o);
  void FieldbusAccess(const Operand& o, int opcode, int modrm);
  void SetBits(int off, int mask);
  void ClearBits(int off, int mask);
  void StoreImageWord(int off);
  void MarkWord(int off);
  void MarkBits(int off, int mask);
  void ConsultFieldbus();

  Diag& diag_;
  GenOptions opt_;
  std::vector<std::uint8_t> code_;
  ModuleObject obj_;
  std::array<FieldbusUse, 100> fbUse_{};
  bool fbConsulted_ = false;
  FieldbusConfig fb_;

  bool entered_ = false;
  bool stepProgram_ = false;
  bool ladder_ = false;
  int networks_ = 0;
  bool firstStepDone_ = false;
  int depth_ = 0;
  int treeDepth_ = 0;
  bool inFlags_ = false;
  bool inAH_ = false;
  bool known_ = true;  // the sentence result inside the actions being compiled
  std::vector<int> endList_;
  std::map<std::int64_t, Label> labels_;
};

}  // namespace backend
