/*
 * Turns the token stream of the intermediate text into syntax trees by recursive descent with one
 * token of look-ahead. Program reads statement-list modules and Networks reads ladder modules;
 * both pass each finished unit to a hook as soon as it is complete. Expressions carry a type
 * beside their node, and the callers use it to decide which forms are legal where they stand. The
 * first error is thrown through the whole recursion and becomes one message and a return value of
 * 1, by which time earlier units have already been handed over.
 */
#include "backend/parser.h"

#include <cstring>

#include "il/charset.h"

namespace backend {
namespace {

struct SyntaxError {};
struct StackOverflow {};

// Values of the expression grammar: bits (kNone is the NOP operand, which drops out), words,
// comparisons with or without destinations, loads of words with destinations, bit transfers.
enum class Ty { kNone, kBit, kWord, kCmp, kCmpStmt, kLoad, kTransfer };

// The node is null exactly when the type is kNone, so a dropped NOP operand can be recognised by
// either.
struct Expr {
  Ty ty = Ty::kNone;
  NodePtr node;
};

bool IsBitish(Ty t) { return t == Ty::kNone || t == Ty::kBit; }

// Builds a left-leaning list: a, b, c become list(list(a, b), c). A single item gets no list node,
// and null items vanish, which is how NOP actions and operands disappear.
NodePtr Append(NodePtr list, NodePtr item) {
  if (!item) return list;
  if (!list) return item;
  return MakeNode(kList, std::move(list), std::move(item));
}

// A higher number binds tighter. 0 means the code is no binary operator, which ends the loop in
// Binary.
int Precedence(int code) {
  switch (code) {
    case 'x': return 1;
    case 'o': return 2;
    case 'u': return 3;
    case '+':
    case '-': return 4;
    case '*':
    case '/': return 5;
    default: return 0;
  }
}

// A range test, so the codes of the relations must stay contiguous.
bool IsRelation(int code) { return code >= il::kLess && code <= il::kGreaterEqual; }

// kNetwork: the condition of a ladder network, where a TO after a comparison is the coil.
enum class Ctx { kCondition, kParen, kLoad, kNetwork };

class Parser {
 public:
  Parser(il::Scanner& s, Diag& d, const ParseHooks& h) : scanner_(s), diag_(d), hooks_(h) {}

  // The first token fixes the form of the whole module. Each loop accepts its own form only and
  // then expects the end, so forms can't be mixed.
  void Program() {
    int first = Peek().code;
    if (first == 'd') {
      NodePtr then = ThenPart();
      Expect(il::kEnd);
      // A module with no condition keeps the shape Sentence builds, with null in the place of the
      // condition.
      Emit(MakeNode(kList, nullptr, MakeNode('w', std::move(then), nullptr)));
    } else if (first == 'w') {
      while (Peek().code == 'w') Emit(Sentence());
      Expect(il::kEnd);
    } else if (first == il::kStepLabel) {
      // The hook runs before the first step is emitted, so its receiver knows the kind of program
      // before any unit arrives.
      if (hooks_.stepProgram) hooks_.stepProgram();
      while (Peek().code == il::kStepLabel) Emit(Step());
      Expect(il::kEnd);
    } else if (IsActionStart(first)) {
      while (IsActionStart(Peek().code)) Emit(Action());
      Expect(il::kEnd);
    } else {
      throw SyntaxError{};
    }
  }

  void Networks() {
    if (Peek().code != 'w' && Peek().code != il::kStepLabel) throw SyntaxError{};
    while (Peek().code == 'w' || Peek().code == il::kStepLabel) Emit(Network());
    Expect(il::kEnd);
  }

 private:
  // Yields list('w'(condition, null), actions), put under a kStepNode when the network has a
  // label. Actions are null for a NOP.
  NodePtr Network() {
    NodePtr label;
    if (Peek().code == il::kStepLabel) {
      const il::Token& t = Take();
      label = MakeLeaf("#", t.num, 0);
    }
    Expect('w');
    if (Peek().code == 'l') Take();
    // In this context Statement leaves a 'q' after a comparison unread, so that NetworkAction can
    // take it as the coil. A bare word is no condition and is refused.
    Expr e = Statement(Ctx::kNetwork);
    if (!(IsBitish(e.ty) || e.ty == Ty::kCmp)) throw SyntaxError{};
    NodePtr ifNode = MakeNode('w', std::move(e.node), nullptr);
    NodePtr actions;
    if (Peek().code == 'a') {
      Take();
    } else {
      if (!IsNetworkActionStart(Peek().code)) throw SyntaxError{};
      while (IsNetworkActionStart(Peek().code)) actions = Append(std::move(actions), NetworkAction());
    }
    NodePtr network = MakeNode(kList, std::move(ifNode), std::move(actions));
    if (label) return MakeNode(kStepNode, std::move(label), std::move(network));
    return network;
  }

  static bool IsNetworkActionStart(int c) {
    static constexpr il::CharSet kStarts("cgbrsjilq");
    // The range test comes first because token codes needn't fit a char; a cast alone could fold a
    // larger code onto one of these letters.
    return c >= 0 && c < 256 && kStarts(static_cast<char>(c));
  }

  NodePtr NetworkAction() {
    int code = Peek().code;
    if (code == 'q') {
      // A coil, or the timer WITH value form, which has no translation.
      NodePtr d = Destination();
      if (!d) throw SyntaxError{};
      return d;
    }
    // Handled here and not by Action, because a network refuses a NOP operand and lets "Z" take a
    // word value. An 'm' after any other operand stays unread and ends in a syntax error.
    if (code == 's') {
      Take();
      NodePtr op;
      if (!BitOperand(&op) || !op) throw SyntaxError{};
      NodePtr value;
      bool timer = op->letters == "T" || op->letters == "TA" || op->letters == "TE";
      if (Peek().code == 'm') {
        if (timer) {
          value = TimerValue();
        } else if (op->letters == "Z") {
          Take();
          value = WordOperand();
        }
      }
      return MakeNode('s', std::move(op), std::move(value));
    }
    if (code == 'l') {
      Take();
      if (Peek().code == '(') {
        // LOAD ( value destinations ): a word load, or a bit value to bit destinations.
        Take();
        // Parentheses opened here share the depth count with those in Primary. A throw leaves the
        // count raised, which does no harm as the parser is then abandoned.
        if (++depth_ > kMaxDepth) throw StackOverflow{};
        Expr e = Statement(Ctx::kLoad);
        --depth_;
        Expect(')');
        switch (e.ty) {
          case Ty::kLoad:
          case Ty::kCmpStmt: return std::move(e.node);
          case Ty::kTransfer: return MakeNode('l', nullptr, std::move(e.node));
          default: throw SyntaxError{};
        }
      }
      // Without parentheses only bits and bit transfers can be loaded in a network; "l R1 q R2"
      // comes back as kLoad and is refused.
      Expr e = Statement(Ctx::kLoad);
      if (e.ty == Ty::kBit || e.ty == Ty::kTransfer) return MakeNode('l', nullptr, std::move(e.node));
      throw SyntaxError{};
    }
    NodePtr a = Action();
    // Action returns null for a NOP operand. A statement list drops that silently, but a network
    // doesn't accept it.
    if (!a) throw SyntaxError{};
    return a;
  }

  const il::Token& Peek() {
    if (!pending_) {
      scanner_.Next(tok_);
      // Errors are reported at the line of the token last scanned, which is the look-ahead and not
      // necessarily the start of the faulty construct.
      diag_.line = tok_.line;
      pending_ = true;
    }
    return tok_;
  }
  // Valid until the next Peek, which scans a new one into the same place.
  const il::Token& Take() {
    Peek();
    pending_ = false;
    return tok_;
  }
  void Expect(int code) {
    if (Peek().code != code) throw SyntaxError{};
    Take();
  }
  void Emit(NodePtr unit) {
    if (hooks_.unit) hooks_.unit(std::move(unit));
  }

  static bool IsActionStart(int c) {
    static constexpr il::CharSet kStarts("cgbrsjil");
    return c >= 0 && c < 256 && kStarts(static_cast<char>(c));
  }

  // Yields list('w'(condition, null), 'w'(then, otherwise)). A null otherwise means that the part
  // is absent.
  NodePtr Sentence() {
    Expect('w');
    NodePtr cond = Condition();
    NodePtr ifNode = MakeNode('w', std::move(cond), nullptr);
    NodePtr then = ThenPart();
    NodePtr otherwise;
    if (Peek().code == 'f') otherwise = OtherwisePart();
    return MakeNode(kList, std::move(ifNode), MakeNode('w', std::move(then), std::move(otherwise)));
  }

  NodePtr Condition() {
    if (Peek().code == 'l') Take();  // a leading LOAD in a condition is dropped
    // A comparison may have destinations even in a condition. A word without a relation is
    // refused.
    Expr e = Statement(Ctx::kCondition);
    if (!(IsBitish(e.ty) || e.ty == Ty::kCmp || e.ty == Ty::kCmpStmt)) throw SyntaxError{};
    return std::move(e.node);
  }

  NodePtr ThenPart() {
    Expect('d');
    if (Peek().code == 'a') {
      Take();
      return nullptr;
    }
    return ActionList();
  }

  NodePtr OtherwisePart() {
    Expect('f');
    if (Peek().code == 'a') {
      Take();
      // An explicit NOP gets a leaf of its own, since null would look the same as having no
      // otherwise part.
      NodePtr nop = MakeLeaf("", 0, 0);
      nop->type = 'a';
      return nop;
    }
    return ActionList();
  }

  NodePtr ActionList() {
    // At least one action must be written, yet the result can still be null if all of them drop
    // out as NOPs.
    if (!IsActionStart(Peek().code)) throw SyntaxError{};
    NodePtr list;
    while (IsActionStart(Peek().code)) list = Append(std::move(list), Action());
    return list;
  }

  // A step may have a then part, sentences or both. Yields kStepNode(label, 'w'(then, sentences)),
  // with several sentences chained to the left through kStepSentences.
  NodePtr Step() {
    const il::Token& label = Take();
    NodePtr labelLeaf = MakeLeaf("#", label.num, 0);
    NodePtr then;
    NodePtr sentences;
    bool hadThen = Peek().code == 'd';
    if (hadThen) then = ThenPart();
    if (Peek().code == 'w') {
      while (Peek().code == 'w') {
        NodePtr s = Sentence();
        sentences = sentences ? MakeNode(kStepSentences, std::move(sentences), std::move(s)) : std::move(s);
      }
    } else if (!hadThen) {
      throw SyntaxError{};  // a label alone is no step
    }
    return MakeNode(kStepNode, std::move(labelLeaf), MakeNode('w', std::move(then), std::move(sentences)));
  }

  // The timer leaf of a timer token; timer words count as timers in the timer construct.
  NodePtr TimerValue() {
    Expect('m');
    const il::Token& t = Peek();
    if (t.code == il::kNumber) {
      const il::Token& n = Take();
      // A plain number is scaled to the unit that time constants already have: 3 becomes 300,
      // while a time constant's value is taken as it is.
      return MakeLeaf("@", n.num * 100, 0);
    }
    if (t.code == il::kTimeConstant) {
      const il::Token& n = Take();
      return MakeLeaf("@", n.num, 0);
    }
    return WordOperand();
  }

  NodePtr WordOperand() {
    const il::Token& t = Peek();
    if (t.code != il::kWordOperand && t.code != il::kConstant && t.code != il::kTimerWord) throw SyntaxError{};
    const il::Token& w = Take();
    return MakeLeaf(w.kind, w.num, w.sub);
  }

  // bit-operand: `a` (none), timer, counter, bit operand token.
  bool BitOperand(NodePtr* out) {
    // True with a null operand means a NOP was read; false means nothing was consumed and the
    // output is untouched. Callers have to tell the two apart.
    const il::Token& t = Peek();
    if (t.code == 'a') {
      Take();
      *out = nullptr;
      return true;
    }
    if (t.code == il::kBitOperand || t.code == il::kTimer || t.code == il::kCounter || t.code == il::kTimerWord) {
      const il::Token& b = Take();
      *out = MakeLeaf(b.kind, b.num, b.sub);
      return true;
    }
    return false;
  }

  NodePtr Action() {
    // The code is copied, since the token it comes from is overwritten by the next Peek.
    const int code = Take().code;
    switch (code) {
      case 'c':
      case 'g': {
        if (Peek().code != il::kNumber) throw SyntaxError{};
        const il::Token& n = Take();
        std::string letters(1, static_cast<char>(code));
        // Both call kinds become a 'c' node, so only this leaf, through its letters and sub value,
        // still tells them apart.
        NodePtr call = MakeLeaf(letters, n.num, code);
        NodePtr params;
        while (Peek().code == 'm') {
          Take();
          params = Append(std::move(params), WordOperand());
        }
        return MakeNode('c', std::move(call), std::move(params));
      }
      case 'b': {
        if (Peek().code != il::kNumber) throw SyntaxError{};
        const il::Token& n = Take();
        return MakeLeaf("b", n.num, 0);
      }
      case 'r':
      case 's': {
        NodePtr op;
        if (!BitOperand(&op)) throw SyntaxError{};
        NodePtr value;
        // Only 's' on a timer operand takes a value. The null test must precede the look at the
        // letters, as a NOP leaves no operand.
        if (code == 's' && op && Peek().code == 'm' &&
            (op->letters == "T" || op->letters == "TA" || op->letters == "TE" || op->letters == "TV" ||
             op->letters == "TW"))
          value = TimerValue();
        if (!op) return nullptr;
        return MakeNode(code, std::move(op), std::move(value));
      }
      case 'i':
      case 'j': return MakeNode(code, WordOperand(), nullptr);
      case 'l': {
        // Results that already hold their destinations are returned as they are; bits, comparisons
        // and transfers are wrapped in an 'l' node. A word that is loaded but stored nowhere is
        // refused.
        Expr e = Statement(Ctx::kLoad);
        switch (e.ty) {
          case Ty::kLoad:
          case Ty::kCmpStmt: return std::move(e.node);
          case Ty::kCmp:
          case Ty::kBit:
          case Ty::kTransfer: return MakeNode('l', nullptr, std::move(e.node));
          case Ty::kNone: return nullptr;
          case Ty::kWord: throw SyntaxError{};
        }
        throw SyntaxError{};
      }
      default: throw SyntaxError{};
    }
  }

  // destination: `q` timer timer-value; `q` word-operand; `q` `n` bit-operand; `q` bit-operand.
  NodePtr Destination() {
    Expect('q');
    const il::Token& t = Peek();
    if (t.code == 'n') {
      Take();
      NodePtr op;
      if (!BitOperand(&op)) throw SyntaxError{};
      if (!op) return nullptr;
      return MakeNode('q', MakeNode('n', std::move(op), nullptr), nullptr);
    }
    // Timers are tested before BitOperand, which would accept them too but leave a following 'm'
    // unread. "q T1 m 3" becomes 'm'(T1, @300); without a value it is a plain 'q' node.
    if (t.code == il::kTimer || t.code == il::kTimerWord) {
      const il::Token& tm = Take();
      NodePtr leaf = MakeLeaf(tm.kind, tm.num, tm.sub);
      if (Peek().code == 'm') return MakeNode('m', std::move(leaf), TimerValue());
      return MakeNode('q', std::move(leaf), nullptr);
    }
    if (t.code == il::kWordOperand || t.code == il::kConstant) return MakeNode('q', WordOperand(), nullptr);
    NodePtr op;
    if (!BitOperand(&op)) throw SyntaxError{};
    if (!op) return nullptr;
    return MakeNode('q', std::move(op), nullptr);
  }

  // Wraps the value with the functions that directly follow it, in source order; with none, the
  // value comes back unchanged.
  NodePtr WordFunctions(NodePtr value) {
    if (Peek().code != il::kWordFunction) return value;
    NodePtr list;
    while (Peek().code == il::kWordFunction) {
      const il::Token& f = Take();
      list = Append(std::move(list), MakeLeaf(f.kind, f.num, 0));
    }
    return MakeNode(kLoadWords, std::move(value), std::move(list));
  }

  Expr Primary() {
    const il::Token& t = Peek();
    switch (t.code) {
      case 'n': {
        Take();
        if (++depth_ > kMaxDepth) throw StackOverflow{};
        Expr e = Primary();
        --depth_;
        if (!IsBitish(e.ty)) throw SyntaxError{};
        // Negating a NOP leaves a NOP, so it still drops out of the surrounding expression.
        if (e.ty == Ty::kNone) return e;
        return {Ty::kBit, MakeNode('n', std::move(e.node), nullptr)};
      }
      case 'a':
      case il::kBitOperand:
      case il::kTimer:
      case il::kCounter: {
        NodePtr op;
        BitOperand(&op);
        // Braced initialisers are evaluated left to right, so the type is chosen before the
        // operand is moved away.
        return {op ? Ty::kBit : Ty::kNone, std::move(op)};
      }
      case il::kWordOperand:
      case il::kConstant:
      case il::kTimerWord: return {Ty::kWord, WordFunctions(WordOperand())};
      case '(': {
        Take();
        if (++depth_ > kMaxDepth) throw StackOverflow{};
        Expr e = Statement(Ctx::kParen);
        Expect(')');
        --depth_;
        // Closing the parenthesis turns a comparison into a bit, which lets it be negated or
        // joined with other bits. A word may have functions applied to the whole parenthesis.
        switch (e.ty) {
          case Ty::kWord: e.node = WordFunctions(std::move(e.node)); return e;
          case Ty::kCmp:
          case Ty::kCmpStmt: e.ty = Ty::kBit; return e;
          default: return e;
        }
      }
      default: throw SyntaxError{};
    }
  }

  // Precedence climbing: reads operators that bind at least as tightly as minPrec and leaves
  // looser ones to the caller.
  Expr Binary(int minPrec) {
    Expr left = Primary();
    for (;;) {
      int op = Peek().code;
      int prec = Precedence(op);
      if (!prec || prec < minPrec) return left;
      Take();
      // Asking for prec + 1 makes equal operators group to the left: R1 - R2 - R3 is (R1 - R2) -
      // R3. In R1 + R2 * @5 the call gets 5, so it takes the '*' and the product becomes the right
      // operand.
      Expr right = Binary(prec + 1);
      // An operator between two loads with destinations has no agreed meaning: refused.
      if (left.ty == Ty::kLoad || right.ty == Ty::kLoad) throw SyntaxError{};
      bool logic = op == 'u' || op == 'o' || op == 'x';
      if (logic && IsBitish(left.ty) && IsBitish(right.ty)) {
        // A NOP operand takes its operator with it: "a u E0.0" is just E0.0, and two NOPs remain a
        // NOP.
        if (left.ty == Ty::kNone) {
          left = std::move(right);
        } else if (right.ty != Ty::kNone) {
          left.node = MakeNode(op, std::move(left.node), std::move(right.node));
        }
        continue;
      }
      // Two words combine under any operator, the logic ones included; a word with a bit is
      // refused.
      if (left.ty == Ty::kWord && right.ty == Ty::kWord) {
        left.node = MakeNode(op, std::move(left.node), std::move(right.node));
        continue;
      }
      throw SyntaxError{};
    }
  }

  NodePtr DestinationList(NodePtr list) {
    while (Peek().code == 'q') list = Append(std::move(list), Destination());
    return list;
  }

  Expr Statement(Ctx ctx) {
    Expr e = Binary(1);
    int next = Peek().code;
    if (e.ty == Ty::kWord && IsRelation(next)) {
      const int rel = Take().code;
      // A relation binds looser than every operator. In "R1 > R2 u E0.0" the right side would
      // therefore be a word joined to a bit, which is refused; the comparison needs parentheses
      // first.
      Expr right = Binary(1);
      if (right.ty != Ty::kWord) throw SyntaxError{};
      NodePtr cmp = MakeNode(rel, std::move(e.node), std::move(right.node));
      if (Peek().code == 'q' && ctx != Ctx::kNetwork) {
        NodePtr dests = DestinationList(nullptr);
        // Destinations that were all NOPs leave a plain comparison.
        if (!dests) return {Ty::kCmp, std::move(cmp)};
        return {Ty::kCmpStmt, MakeNode(kLoadWords, std::move(cmp), std::move(dests))};
      }
      return {Ty::kCmp, std::move(cmp)};
    }
    // In a condition or network the word is returned with its 'q' unread, and the caller refuses
    // it by type.
    if (e.ty == Ty::kWord && next == 'q' && ctx != Ctx::kCondition && ctx != Ctx::kNetwork) {
      // word-tail: destinations with word functions in between
      NodePtr tail;
      NodePtr value = std::move(e.node);
      // Functions already applied to the value stay inside it; the tail starts at the first TO.
      while (Peek().code == 'q' || Peek().code == il::kWordFunction) {
        if (Peek().code == 'q') {
          tail = Append(std::move(tail), Destination());
        } else {
          const il::Token& f = Take();
          tail = Append(std::move(tail), MakeLeaf(f.kind, f.num, 0));
        }
      }
      // Refuses to continue a load that has destinations, as in "l R1 q R2 + @1 q R3".
      if (Precedence(Peek().code)) throw SyntaxError{};
      return {Ty::kLoad, MakeNode(kLoadWords, std::move(value), std::move(tail))};
    }
    if (IsBitish(e.ty) && ctx == Ctx::kLoad && (next == 'q' || next == 'v')) {
      NodePtr chain = std::move(e.node);
      bool any = chain != nullptr;
      while (Peek().code == 'q' || Peek().code == 'v') {
        int k = Take().code;
        NodePtr op;
        if (!BitOperand(&op)) throw SyntaxError{};  // TO N is not allowed here
        if (op) {
          // Source and targets share one list: "l E0.0 q A0.0 v M0.0" gives list(list(E0.0,
          // q(A0.0)), v(M0.0)). With a NOP source the list starts at the first target.
          chain = Append(std::move(chain), MakeNode(k, std::move(op), nullptr));
          any = true;
        }
      }
      return {any ? Ty::kTransfer : Ty::kNone, std::move(chain)};
    }
    return e;
  }

  // Limits nested parentheses and runs of 'n'. Recursion through Binary's right operand needs no
  // count, being bounded by the few precedence levels.
  static constexpr int kMaxDepth = 150;

  il::Scanner& scanner_;
  Diag& diag_;
  const ParseHooks& hooks_;
  il::Token tok_;
  // Tells whether tok_ holds a token that has been scanned but not yet taken.
  bool pending_ = false;
  int depth_ = 0;
};

}  // namespace

int ParseLadderIntermediate(il::Scanner& scanner, Diag& diag, const ParseHooks& hooks) {
  Parser p(scanner, diag, hooks);
  try {
    p.Networks();
    return 0;
  } catch (const SyntaxError&) {
    diag.Error("Syntax error");
    return 1;
  } catch (const StackOverflow&) {
    diag.Error("Parser stack overflow");
    return 1;
  }
}

// Differs from ParseLadderIntermediate only in the grammar it starts; returns 0 on success and 1
// after the first error.
int ParseIntermediate(il::Scanner& scanner, Diag& diag, const ParseHooks& hooks) {
  Parser p(scanner, diag, hooks);
  try {
    p.Program();
    return 0;
  } catch (const SyntaxError&) {
    diag.Error("Syntax error");
    return 1;
  } catch (const StackOverflow&) {
    diag.Error("Parser stack overflow");
    return 1;
  }
}

}  // namespace backend
