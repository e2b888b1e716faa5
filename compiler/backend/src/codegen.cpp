/*
 * Turns the parser's trees, one unit at a time, into 16-bit x86 bytes and the tables of a
 * ModuleObject. CompileSentence writes the frame before the first unit, then picks network, step,
 * sentence or bare action by the unit's shape; Finish adds the exit and resolves the jumps to the
 * end of the scan. At run time DS:SI addresses the operand image and ES:DI the loaded header,
 * reloaded from [bp-4]. A bit result is the zero flag or bit 6 of AH, set meaning FALSE; inFlags_
 * and inAH_ tell which copy is valid. Word values are in AX. Many short jumps have hand-counted
 * distances.
 */
#include "backend/codegen.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "il/il.h"

namespace backend {

// What an operand leaf resolves to.
struct Generator::Operand {
  // kNone marks an operand that has already been reported; callers then emit neutral code or
  // nothing. The two field-bus classes are reached through header pointers, not through DS:SI.
  enum Cls { kNone, kImageBit, kImageWord, kConst, kErrorBit, kErrorWord, kStart, kSpecial, kFieldbusBit, kFieldbusWord };
  Cls cls = kNone;
  std::string letters;
  int off = 0;     // image offset (bits: the byte)
  int mask = 0;    // bit mask within the byte
  int number = 0;  // timer, counter, program, special operand number; constant value
  // fieldbus
  int module = 0;
  // Picks the input or the output pointer of the header in FieldbusWalk, and which byte count of
  // the use record grows.
  bool input = false;
  int byte = 0;       // byte within the module's data
  bool wordOrg = false;
};

namespace {

// Must stay zero: PatchRel16 adds the distance to whatever word already stands at the site.
constexpr int kEndOfScanPlaceholder = 0;

// Letters of word operands and constants (as opposed to bit operands, timers and counters).
bool IsWordKind(const std::string& k) {
  // The constant "@" counts as a word kind, so a store into a constant gets past the check in
  // WordLoad and is reported by StoreWord.
  return k == "@" || k == "TV" || k == "TW" || k == "AW" || k == "EW" || k == "MW" || k == "ZW" || k == "ZV" ||
         k == "FW" || k == "R" || k == "O" || k == "AV" || k == "EV" || k == "FV" || k == "MV";
}

// A left-leaning chain of `type` nodes as its items, first to last.
std::vector<const Node*> ChainItems(const Node* n, int type) {
  std::vector<const Node*> items;
  // For a chain ((a, b), c) the loop collects c, then b, then the remaining a, and the reversal
  // gives a, b, c. A single node of another type yields one item, a null pointer none.
  while (n && n->inner && n->type == type) {
    items.push_back(n->right.get());
    n = n->left.get();
  }
  if (n) items.push_back(n);
  std::reverse(items.begin(), items.end());
  return items;
}

}  // namespace

ModuleKind ModuleKindFromFileName(const std::string& name) {
  if (name.size() > 3) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[3])));
    if (c == 'B') return ModuleKind::kCmp;
    if (c == 'F') return ModuleKind::kCfm;
  }
  return ModuleKind::kProgram;
}

int ModuleNumberFromFileName(const std::string& name) {
  // With 'P' at index 3 and "07" after it the result is 7. Fewer than two digits there gives -1,
  // which equals no program number, so the own-program test in SetReset stays false.
  if (name.size() < 6 || !std::isdigit(static_cast<unsigned char>(name[4])) ||
      !std::isdigit(static_cast<unsigned char>(name[5])))
    return -1;
  return (name[4] - '0') * 10 + (name[5] - '0');
}

Generator::Generator(Diag& diag, GenOptions options) : diag_(diag), opt_(std::move(options)) { code_.reserve(4096); }

// ---- emission -------------------------------------------------------------------------------

void Generator::Byte(int b) {
  // Allows exactly 65000 bytes, the value of kMaxCode. Word tests one byte earlier so that its two
  // bytes go in together or not at all.
  if (code_.size() > 64999) diag_.Fatal(2);
  code_.push_back(static_cast<std::uint8_t>(b & 0xFF));
}
void Generator::Word(int w) {
  if (code_.size() > 64998) diag_.Fatal(2);
  code_.push_back(static_cast<std::uint8_t>(w & 0xFF));
  code_.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
}
void Generator::B(std::initializer_list<int> bytes) {
  for (int b : bytes) Byte(b);
}
void Generator::PatchRel16(int site, int target) {
  // A near jump counts from the byte after its 16-bit distance: a site at 10 with its target at 20
  // gets 20 - 12 = 8. The sum wraps at 16 bits, which also serves backward jumps.
  int w = code_[site] | (code_[site + 1] << 8);
  w += target - (site + 2);
  code_[site] = static_cast<std::uint8_t>(w & 0xFF);
  code_[site + 1] = static_cast<std::uint8_t>((w >> 8) & 0xFF);
}
void Generator::PatchRel8(int site, int target) {
  // There is no range check here. Callers keep the distance within 127 bytes through fixed-length
  // sequences or test it first, as NetworkAction does.
  code_[site] = static_cast<std::uint8_t>((code_[site] + target - (site + 1)) & 0xFF);
}
void Generator::JumpToEnd() {
  Byte(0xE9);
  // The site is kept until Finish, because the end of the scan has no position while units are
  // still being generated.
  endList_.push_back(Here());
  Word(kEndOfScanPlaceholder);
}
void Generator::Push(int opcode) {
  Byte(opcode);
  ++depth_;
}
void Generator::Pop(int opcode) {
  // depth_ follows the words that the generated code has on its stack, so a pop without its push
  // is caught at compile time.
  if (depth_ == 0) diag_.Fatal(4);
  Byte(opcode);
  --depth_;
}
void Generator::Internal(int n) { diag_.Fatal(10000 + n); }

// call far es:[di+slot]; les di,[bp-4]
void Generator::ServiceCall(int slot) { B({0x26, 0xFF, 0x5D, slot, 0xC4, 0x7E, 0xFC}); }

// mov ax,value; push ax; the service with that one parameter
void Generator::ServiceCallWith(int value, int slot) {
  // Comes to 11 bytes in all. The counted distances in Divide and ModuleCall include this length.
  Byte(0xB8);
  Word(value);
  Byte(0x50);
  ServiceCall(slot);
}

// push ax; mov bx,number; push bx; push ax: AX stays saved under the parameters of a special write
void Generator::WriteSpecialParams(int number) {
  // No stack correction follows the service call: the service removes its two parameters, and the
  // caller's later pop ax then finds the saved value.
  Byte(0x50);
  Byte(0xBB);
  Word(number);
  B({0x53, 0x50});
}

// or byte [si+off],mask; the flags then tell of the byte, no longer of the result
void Generator::SetBits(int off, int mask) {
  B({0x80, 0x8C});
  Word(off);
  Byte(mask);
  inFlags_ = false;
}

// and byte [si+off],~mask
void Generator::ClearBits(int off, int mask) {
  B({0x80, 0xA4});
  Word(off);
  Byte(~mask & 0xFF);
  inFlags_ = false;
}

// mov [si+off],ax
void Generator::StoreImageWord(int off) {
  B({0x89, 0x84});
  Word(off);
  MarkWord(off);
}

// AX to the error word through the service; a nonzero error ends the scan at once.
void Generator::StoreErrorWord() {
  Byte(0x50);
  ServiceCall(header::kError);
  // Compares the error word in the image with 0 and, when it is 0, skips the three bytes of
  // JumpToEnd.
  B({0x83, 0xBC});
  Word(image::kErrorWord);
  B({0x00, 0x74, 0x03});
  JumpToEnd();
  MarkWord(image::kErrorWord);
}

// ---- operands -------------------------------------------------------------------------------

void Generator::MarkWord(int off) {
  // The map shows which image bytes the module uses. Nothing is checked here; the range checks in
  // ResolveBit and ResolveWord keep the offsets inside it.
  obj_.useMap[off] = 0xFF;
  obj_.useMap[off + 1] = 0xFF;
}
void Generator::MarkBits(int off, int mask) { obj_.useMap[off] |= static_cast<std::uint8_t>(mask); }

void Generator::ConsultFieldbus() {
  // The flag is set before the provider is asked, so a failed load is reported once and later
  // operands go on with the table as it was delivered. A configuration that is absent or could not
  // be opened ends the compile.
  if (fbConsulted_) return;
  fbConsulted_ = true;
  if (opt_.fieldbus) fb_ = opt_.fieldbus(opt_.projectFolder);
  if (!fb_.exists || fb_.openFailed) diag_.Fatal(7);
  if (!fb_.loaded) diag_.Reported(" ERROR while reading the field-bus configuration. ");
}

Generator::Operand Generator::ResolveBit(const Node* leaf) {
  Operand o;
  o.letters = leaf->letters;
  const std::string_view k = leaf->letters;  // a view compares its length first
  auto bad = [&]() {
    diag_.Reported("unknown bit operand.");
    o.cls = Operand::kNone;
    return o;
  };
  if (k == "E" || k == "A" || k == "M") {
    std::int64_t word = leaf->num, bit = leaf->sub;
    // For E and A a sub of 256 or more carries a field-bus module above the low byte: 0x0503 is
    // module 5, bit 3.
    if (k != "M" && leaf->sub >= 256) {
      std::int64_t module = leaf->sub >> 8;
      bit = leaf->sub & 0xFF;
      if (module < 1 || module > 99 || word > 15 || bit > 15) return bad();
      ConsultFieldbus();
      o.cls = Operand::kFieldbusBit;
      o.module = static_cast<int>(module);
      o.input = k == "E";
      // The table has 7 bytes per module, and bit 0x20 of the first one selects word organisation.
      // There word 3, bit 9 is byte 3 * 2 + 1 = 7; otherwise the word number is itself the byte
      // number.
      o.wordOrg = (fb_.table[7 * module] & 0x20) != 0;
      o.byte = static_cast<int>(o.wordOrg ? word * 2 + bit / 8 : word);
      o.mask = 1 << (bit % 8);
      return o;
    }
    // The limits match the image layout: M9999 ends at byte 1024 + 2 * 9999 + 1 = 21023, right
    // before the registers. As an example, M100 bit 9 is byte 1024 + 200 + 1 = 1225 with mask 2.
    std::int64_t maxWord = k == "M" ? 9999 : 255;
    if (word < 0 || word > maxWord || bit < 0 || bit > 15) return bad();
    int base = k == "E" ? image::kInputs : k == "A" ? image::kOutputs : image::kFlags;
    o.cls = Operand::kImageBit;
    o.off = static_cast<int>(base + 2 * word + bit / 8);
    o.mask = 1 << (bit % 8);
    return o;
  }
  if (k == "F") {
    o.cls = Operand::kErrorBit;
    o.off = image::kErrorWord;
    return o;
  }
  if (k == "S") {
    o.cls = Operand::kStart;
    return o;
  }
  if (k == "P" || k == "PS") {
    // Program numbers come in sub, not in num. Number 63 lies at 23072 + 126 = 23198, the last two
    // bytes before the timers.
    if (leaf->sub < 0 || leaf->sub > 63) return bad();
    o.cls = Operand::kImageBit;
    o.number = static_cast<int>(leaf->sub);
    o.off = image::kPrograms + 2 * o.number;
    o.mask = k == "P" ? 2 : 1;
    return o;
  }
  if (k == "T" || k == "TA" || k == "TE" || k == "Z") {
    if (leaf->num < 0 || leaf->num > 255) return bad();
    o.cls = Operand::kImageBit;
    o.number = static_cast<int>(leaf->num);
    // Bit 0 of the status byte is the operand's value. Counter records are 6 bytes apart and timer
    // records 10, so T3 is at 23200 + 30 = 23230.
    o.off = k == "Z" ? image::kCounters + 6 * o.number : image::kTimers + 10 * o.number;
    o.mask = 1;
    return o;
  }
  return bad();
}

Generator::Operand Generator::ResolveWord(const Node* leaf) {
  Operand o;
  o.letters = leaf->letters;
  const std::string_view k = leaf->letters;  // a view compares its length first
  auto bad = [&]() {
    diag_.Reported("unknown word operand.");
    o.cls = Operand::kNone;
    return o;
  };
  std::int64_t n = leaf->num;
  if (k == "@") {
    o.cls = Operand::kConst;
    // Constants are cut to 16 bits, so -1 becomes 65535.
    o.number = static_cast<int>(n & 0xFFFF);
    return o;
  }
  if (k == "AV" || k == "EV" || k == "FV" || k == "MV") Internal(27);
  // Here sub is the module number itself, while ResolveBit expects it shifted up by 8 bits. A sub
  // of 0 means the ordinary image word.
  if ((k == "EW" || k == "AW") && leaf->sub != 0) {
    if (leaf->sub < 1 || leaf->sub > 99 || n < 0 || n > 15) return bad();
    ConsultFieldbus();
    o.cls = Operand::kFieldbusWord;
    o.module = static_cast<int>(leaf->sub);
    o.input = k == "EW";
    o.wordOrg = (fb_.table[7 * o.module] & 0x20) != 0;
    o.byte = static_cast<int>(o.wordOrg ? 2 * n : n);
    return o;
  }
  o.cls = Operand::kImageWord;
  if (k == "FW") {
    o.cls = Operand::kErrorWord;
    o.off = image::kErrorWord;
    return o;
  }
  // These O words are not taken from the image: they are read and written through services, and
  // ModuleCall passes its parameters in them.
  if (k == "O" && n >= 32 && n <= 38) {
    o.cls = Operand::kSpecial;
    o.number = static_cast<int>(n);
    return o;
  }
  std::int64_t max = k == "MW" ? 9999 : 255;
  if (n < 0 || n > max) return bad();
  o.number = static_cast<int>(n);
  if (k == "EW") o.off = static_cast<int>(image::kInputs + 2 * n);
  else if (k == "AW") o.off = static_cast<int>(image::kOutputs + 2 * n);
  else if (k == "MW") o.off = static_cast<int>(image::kFlags + 2 * n);
  else if (k == "R") o.off = static_cast<int>(image::kRegisters + 2 * n);
  else if (k == "O") o.off = static_cast<int>(image::kWords + 2 * n);
  else if (k == "ZV") o.off = static_cast<int>(image::kCounters + 6 * n + 2);
  else if (k == "ZW") o.off = static_cast<int>(image::kCounters + 6 * n + 4);
  else if (k == "TV") o.off = static_cast<int>(image::kTimers + 10 * n + 2);
  else if (k == "TW") o.off = static_cast<int>(image::kTimers + 10 * n + 4);
  else return bad();
  return o;
}

// ES:DI to the module's data: les di,es:[di+68h/6Ch]; les di,es:[di+4m]
void Generator::FieldbusWalk(const Operand& o) {
  // Afterwards ES:DI points to the module's data and no longer to the header, so each caller has
  // to emit les di,[bp-4] before the next header access or service call. LES leaves the flags
  // alone, which BitDestination depends on.
  B({0x26, 0xC4, 0x7D, o.input ? header::kFieldbusInputs : header::kFieldbusOutputs});
  B({0x26, 0xC4, 0xBD});
  Word(4 * o.module);
  FieldbusUse& u = fbUse_[o.module];
  u.module = static_cast<std::uint8_t>(o.module);
  u.configByte = fb_.table[7 * o.module];
  // The use record keeps the highest byte touched plus one. Word 3 of a word-organised module
  // starts at byte 6 and takes two bytes, so 8 is recorded.
  int used = o.byte + 1 + ((o.cls == Operand::kFieldbusWord && o.wordOrg) ? 1 : 0);
  std::uint8_t& slot = o.input ? u.inputBytes : u.outputBytes;
  if (used > slot) slot = static_cast<std::uint8_t>(used);
}

// One instruction on the operand's byte or word of the module data, then ES:DI back to the header.
void Generator::FieldbusAccess(const Operand& o, int opcode, int modrm) {
  FieldbusWalk(o);
  B({0x26, opcode, modrm});
  Word(o.byte);
  B({0xC4, 0x7E, 0xFC});
}

// ---- frame and units ------------------------------------------------------------------------

void Generator::FrameEntry() {
  entered_ = true;
  // Saves BP, SI, DI and DS, sets BP, then pushes CS and the address of the next instruction. That
  // far pointer at [bp-4] becomes the header pointer with the subtraction below.
  B({0x55, 0x56, 0x57, 0x1E, 0x89, 0xE5, 0x0E, 0xE8, 0x00, 0x00});
  B({0x81, 0x6E, 0xFC});
  // The pushed address is code offset 10, and the code is preceded by the 128-byte header, so 10 +
  // 128 is taken off to reach the header's start.
  Word(Here() - 3 + header::kSize);
  B({0xC4, 0x7E, 0xFC, 0x26, 0xC5, 0x75, 0x08});
  // A CFM has no resume address to follow: it runs from the top on each call.
  if (opt_.kind == ModuleKind::kCfm) return;
  if (ladder_) {
    // AL bit 0 is the start flag; it is tested again after the network bits are cleared.
    ServiceCall(header::kStartFlag);
    // On a start the program clears its whole sentence bit array, so no edge from an earlier run
    // is left. The jump passes 17 bytes, which end by putting 1 back into AL for the test that
    // follows.
    if (opt_.kind == ModuleKind::kProgram) {
      B({0xA8, 0x01, 0x74, 0x11});
      B({0x31, 0xC0, 0x26, 0x8B, 0x4D, 0x16, 0x26, 0xC4, 0x7D, 0x0C, 0xF3, 0xAA, 0xC4, 0x7E, 0xFC, 0xB0, 0x01});
    }
    // Jumps to the resume address unless this is a start or the address is 0; in those cases
    // execution goes on with the first network.
    B({0x26, 0x8B, 0x4D, 0x1C, 0xA8, 0x01, 0x75, 0x06, 0x09, 0xC9, 0x74, 0x02, 0xFF, 0xE1});
    return;
  }
  if (stepProgram_) {
    ServiceCall(header::kStartFlag);
    // On a start, or with no resume address, the jumps go past the 21 bytes of the first step's
    // activation straight into its body: 10 + 21 = 31 (0x1F) and 2 + 21 = 23 (0x17). The first
    // step therefore has to follow the frame directly, and its activation must keep its length.
    B({0xA8, 0x01, 0x75, 0x1F});
    B({0x26, 0x8B, 0x45, 0x1C, 0x09, 0xC0, 0x74, 0x17, 0xFF, 0xE0});
  } else if (opt_.kind == ModuleKind::kProgram) {
    B({0x26, 0x8B, 0x45, 0x1C, 0x09, 0xC0, 0x74, 0x02, 0xFF, 0xE0});
  }
}

void Generator::CompileSentence(NodePtr unit) {
  if (!unit) return;
  // The frame is written late so that the ladder and step settings, which change it, are known.
  // Both have to be made before the first unit arrives.
  if (!entered_) FrameEntry();
  const Node* u = unit.get();
  if (ladder_) {
    Network(u);
    return;
  }
  if (u->inner && u->type == kStepNode) {
    Step(u);
  } else if (u->inner && u->type == kList && u->right && u->right->inner && u->right->type == 'w') {
    Sentence(u);
  } else {
    // a bare action of an action program
    depth_ = 0;
    inFlags_ = inAH_ = false;
    // A bare action has no condition, so its actions see a TRUE result.
    known_ = true;
    Action(u);
  }
}

void Generator::Sentence(const Node* s) {
  // The left side holds an optional condition node, the right side the 'w' node with THEN on its
  // left and OTHRW on its right; either part may be null.
  SentenceParts(s->left ? s->left->left.get() : nullptr, s->right->left.get(), s->right->right.get());
}

void Generator::SentenceParts(const Node* cond, const Node* then, const Node* otherwise) {
  if (depth_ > 0) B({0x8D, 0x66, 0xFC});  // lea sp,[bp-4]: drop pushed words, keep the header pointer
  depth_ = 0;
  inFlags_ = inAH_ = false;
  bool otherwiseNop = otherwise && !otherwise->inner && otherwise->type == 'a';
  if (cond) {
    Bit(cond);
    // A step program keeps the result in the header, because the step exit reads it from there to
    // decide whether the step is done.
    if (stepProgram_) {
      EnsureAH();
      B({0x26, 0x89, 0x45, 0x20});
    }
  } else {
    // Without a condition the result is TRUE: AH is cleared, stored as the condition and loaded
    // into the flags, so both copies are valid.
    B({0x30, 0xE4, 0x26, 0x89, 0x45, 0x20, 0x9E});
    inFlags_ = inAH_ = true;
  }
  int toOtherwise = -1;
  if (then) {
    EnsureFlags();
    // TRUE skips the three-byte near jump. A short conditional jump could not span action lists
    // longer than 127 bytes.
    B({0x75, 0x03, 0xE9});
    toOtherwise = Here();
    Word(0);
    Actions(then, true);
  }
  // In a step program even OTHRW NOP needs code, because it turns the stored condition TRUE and so
  // lets the step finish.
  bool hasOtherwise = otherwise && (!otherwiseNop || stepProgram_);
  if (hasOtherwise) {
    int toEnd = -1;
    if (then) {
      Byte(0xE9);
      toEnd = Here();
      Word(0);
      PatchRel16(toOtherwise, Here());
    } else {
      EnsureFlags();
      // With no THEN part the test is turned round: FALSE skips the jump and falls into the OTHRW
      // actions.
      B({0x74, 0x03, 0xE9});
      toEnd = Here();
      Word(0);
    }
    // This point is reached over the FALSE path, where the register copies of the THEN path mean
    // nothing; the actions rebuild the result from known_.
    inFlags_ = inAH_ = false;
    if (!otherwiseNop) Actions(otherwise, false);
    // Having run the OTHRW part counts as TRUE for the step exit.
    if (stepProgram_) B({0x26, 0xC7, 0x45, 0x20, 0x00, 0x00});
    PatchRel16(toEnd, Here());
  } else if (then) {
    PatchRel16(toOtherwise, Here());
  }
}

void Generator::Step(const Node* s) {
  std::int64_t n = s->left->num;
  Label& label = labels_[n];
  int pos = Here();
  // A second definition is reported and the first one keeps the label. Code for the duplicate is
  // still generated, so later errors are found too.
  if (label.pos >= 0) {
    diag_.Reported("multiple defined step.");
  } else {
    label.pos = pos;
    // A label stands for the activation code, so a jump to a step stores its number and resume
    // address and ends the scan; the body runs in the next scan.
    for (int site : label.waiting) PatchRel16(site, pos);
    label.waiting.clear();
  }
  // activation: step number, resume address = body, end of the scan
  Byte(0xB8);
  Word(static_cast<int>(n));
  // The call to the next instruction gives the run-time address, as the load address is unknown
  // here. From the pop to the end of the jump are 1 + 3 + 4 + 3 = 11 bytes, hence the 0x0B that
  // makes the resume address the step's body.
  B({0x26, 0x89, 0x45, 0x22, 0xE8, 0x00, 0x00, 0x58, 0x05, 0x0B, 0x00, 0x26, 0x89, 0x45, 0x1C});
  JumpToEnd();
  bool first = !firstStepDone_;
  firstStepDone_ = true;
  // The frame can enter the first step without its activation, so the body stores step number 1
  // itself.
  if (first) B({0x26, 0xC7, 0x45, 0x22, 0x01, 0x00});
  // The condition starts as TRUE, so a step whose sentences store no result finishes in one scan.
  B({0x26, 0xC7, 0x45, 0x20, 0x00, 0x00});
  const Node* body = s->right.get();
  if (body->left) SentenceParts(nullptr, body->left.get(), nullptr);
  for (const Node* sn : ChainItems(body->right.get(), kStepSentences)) Sentence(sn);
  // step exit
  B({0x26, 0x8B, 0x45, 0x20, 0x9E, 0x75, 0x03, 0xE9});
  // A TRUE condition falls through into the next step's activation. FALSE ends the scan; the first
  // step goes back through its own activation, because it may have been entered with no resume
  // address stored.
  if (first) {
    int site = Here();
    Word(0);
    PatchRel16(site, pos);
  } else {
    endList_.push_back(Here());
    Word(0);
  }
}

// ---- ladder networks ------------------------------------------------------------------------

// The network result is kept at header 0x20 while the actions run; the network's bit in the
// sentence bit array holds the result of the last scan, for the rising-edge actions.
void Generator::Network(const Node* u) {
  if (depth_ > 0) B({0x8D, 0x66, 0xFC});
  depth_ = 0;
  inFlags_ = inAH_ = false;
  known_ = true;
  const Node* net = u;
  if (u->inner && u->type == kStepNode) {
    std::int64_t n = u->left->num;
    Label& label = labels_[n];
    if (label.pos >= 0) {
      diag_.Reported("multiple defined step.");
    } else {
      label.pos = Here();
      for (int site : label.waiting) {
        // Distances to networks count from the instruction before the stored word (site - 1),
        // since NetworkJump adds them to the address that its call pushed. This differs from
        // PatchRel16.
        int d = label.pos - (site - 1);
        code_[site] = static_cast<std::uint8_t>(d & 0xFF);
        code_[site + 1] = static_cast<std::uint8_t>((d >> 8) & 0xFF);
      }
      label.waiting.clear();
    }
    net = u->right.get();
  }
  if (!net || !net->inner || net->type != kList || !net->left) Internal(30);
  // Each network takes a bit number, even one without actions. Network 10 uses byte 1, mask 4.
  const int k = networks_++;
  const Node* cond = net->left->left.get();
  if (!cond) {
    // Without a condition the network is TRUE and its bit of the last scan is cleared first, so
    // its edge-driven actions run on every scan that gets here.
    B({0x26, 0xC4, 0x7D, 0x0C, 0x26, 0x80, 0xA5});
    Word(k / 8);
    Byte(~(1 << (k % 8)) & 0xFF);
    B({0xC4, 0x7E, 0xFC, 0x30, 0xE4, 0x9E});
    inFlags_ = inAH_ = true;
  } else {
    Bit(cond);
  }
  const Node* actions = net->right.get();
  if (!actions) return;
  EnsureAH();
  // The actions may overwrite AX and the flags; Materialize reads the result back from here in
  // ladder mode.
  B({0x26, 0x89, 0x45, 0x20});
  bool edge = false;
  bool first = true;
  for (const Node* a : ChainItems(actions, kList)) {
    if (!first) inFlags_ = inAH_ = false;  // reloaded from 0x20 when needed
    first = false;
    // A jump or return leaves the scan: the result of this scan is kept for the edges first.
    if (edge && !a->inner) {
      EdgeBit(k);
      edge = false;
      inFlags_ = inAH_ = false;
    }
    NetworkAction(a, k, &edge);
  }
  // The bit is written after the actions, so that all edge actions of the network compare with the
  // last scan and not with this one.
  if (edge) EdgeBit(k);
  inFlags_ = inAH_ = false;
}

// The network's bit in the sentence bit array takes this scan's result.
void Generator::EdgeBit(int k) {
  EnsureAH();
  // TRUE jumps 8 bytes to the instruction that sets the bit; FALSE clears it and jumps over the
  // other 6 bytes.
  B({0x26, 0xC4, 0x7D, 0x0C, 0x9E, 0x75, 0x08, 0x26, 0x80, 0xA5});
  Word(k / 8);
  Byte(~(1 << (k % 8)) & 0xFF);
  B({0xEB, 0x06, 0x26, 0x80, 0x8D});
  Word(k / 8);
  Byte(1 << (k % 8));
  B({0xC4, 0x7E, 0xFC});
}

// Skips what follows unless the result is TRUE and was FALSE in the last scan; returns the
// site of the jump over it.
int Generator::EdgeGuard(int k) {
  EnsureFlags();
  // A FALSE result jumps 16 bytes onto the near jump, which skips the action. A TRUE result reads
  // the old bit, and if that is clear, steps over the near jump into the action.
  B({0x74, 0x10, 0x26, 0xC4, 0x7D, 0x0C, 0x26, 0x8A, 0x85});
  Word(k / 8);
  B({0xC4, 0x7E, 0xFC, 0x24, 1 << (k % 8), 0x74, 0x03, 0xE9});
  int site = Here();
  Word(0);
  return site;
}

void Generator::NetworkAction(const Node* a, int k, bool* edge) {
  if (!a) return;
  if (!a->inner) {
    if (a->letters != "b") Internal(31);
    // Number 0 means return; other numbers name the network to go to.
    if (a->num == 0) NetworkReturn();
    else NetworkJump(static_cast<int>(a->num));
    return;
  }
  if (a->type == 'q') {
    const Node* op = a->left.get();
    bool neg = op->inner && op->type == 'n';
    const Node* leaf = neg ? op->left.get() : op;
    if (!leaf || leaf->inner || IsWordKind(leaf->letters)) Internal(19);  // a coil takes a bit
    // Coils follow the result on every scan, so they get no edge guard.
    BitDestination(leaf, neg);
    return;
  }
  if (a->type == 'm') Internal(3);  // TO timer WITH value has no translation
  if (a->type == 's' && !a->left->inner && (a->left->letters == "TA" || a->left->letters == "TE")) {
    // Delay timers follow the result on every scan; a preset is stored while it is TRUE.
    Operand t = ResolveBit(a->left.get());
    if (t.cls == Operand::kNone) return;
    if (const Node* value = a->right.get()) {
      EnsureFlags();
      // The distance byte stays open until the length of the value's code is known.
      B({0x74, 0x00});
      int site = Here() - 1;
      WordValue(value);
      StoreImageWord(image::kTimers + 10 * t.number + 2);
      // The jump above is a short one, so a value expression whose code is longer than 127 bytes
      // stops the compile instead of wrapping round.
      if (Here() - (site + 1) > 127) Internal(32);
      PatchRel8(site, Here());
      // The paths with and without the preset meet here, and only one of them changed AX, so the
      // result has to be read again.
      inFlags_ = inAH_ = false;
    }
    DelayTimer(t, a->left->letters == "TA");
    return;
  }
  int site = EdgeGuard(k);
  *edge = true;
  Action(a);
  PatchRel16(site, Here());
  inFlags_ = inAH_ = false;
}

// JMP n: the scan ends and the next one starts at the network labelled n.
void Generator::NetworkJump(int n) {
  EnsureFlags();
  // FALSE skips all 23 bytes of the jump. TRUE stores n as the step number and works out the
  // resume address before ending the scan.
  B({0x74, 0x17, 0xB8});
  Word(n);
  B({0x26, 0x89, 0x45, 0x22, 0xE8, 0x00, 0x00, 0xB8});
  int site = Here();
  Word(0);
  // BX takes the pushed address, which is that of the mov ax just before this pop. Adding the
  // distance gives the target's run-time address wherever the module was loaded.
  B({0x5B, 0x01, 0xD8, 0x26, 0x89, 0x45, 0x1C});
  JumpToEnd();
  Label& label = labels_[n];
  if (label.pos >= 0) {
    int d = label.pos - (site - 1);
    code_[site] = static_cast<std::uint8_t>(d & 0xFF);
    code_[site + 1] = static_cast<std::uint8_t>((d >> 8) & 0xFF);
  } else {
    // A network further on is not placed yet; Network fills in the distance when it gets there.
    label.waiting.push_back(site);
  }
}

// Return: the scan ends, and the next one starts at the top (no resume address is left).
void Generator::NetworkReturn() {
  EnsureFlags();
  // A CFM keeps no resume state, so its return is the 3-byte jump alone. Otherwise 10 bytes that
  // clear step number and resume address come first, making 13.
  const bool clear = opt_.kind != ModuleKind::kCfm;
  B({0x74, clear ? 0x0D : 0x03});
  if (clear) B({0x31, 0xC0, 0x26, 0x89, 0x45, 0x22, 0x26, 0x89, 0x45, 0x1C});
  JumpToEnd();
}

void Generator::Actions(const Node* list, bool known) {
  // Tells Materialize which result holds in this part once AX and the flags have been used for
  // something else.
  known_ = known;
  for (const Node* a : ChainItems(list, kList)) Action(a);
}

void Generator::Action(const Node* a) {
  if (!a) return;
  if (!a->inner) {
    if (a->letters == "b") {
      JumpToStep(static_cast<int>(a->num));
      inFlags_ = inAH_ = false;
      return;
    }
    Internal(2);
  }
  switch (a->type) {
    case 's':
    case 'r': SetReset(a, a->type == 's'); break;
    case 'i':
    case 'j': IncDec(a, a->type == 'i'); break;
    // A CMP call goes on in a later scan with fresh registers, so neither copy of the result can
    // be relied on after a call.
    case 'c': ModuleCall(a); inFlags_ = inAH_ = false; break;
    case kLoadWords: WordLoad(a); break;
    case 'l': BitLoad(a->right.get()); break;
    case 'm': Internal(3); break;
    default: Internal(4);
  }
}

// ---- bits -----------------------------------------------------------------------------------

void Generator::EnsureFlags() {
  // SAHF copies AH into the flags and leaves AH as it is, so an AH copy that was valid remains so.
  if (inFlags_) return;
  if (!inAH_) Materialize();
  Byte(0x9E);
  inFlags_ = true;
}
void Generator::EnsureAH() {
  if (inAH_) return;
  // With neither copy valid Materialize fills AH directly; LAHF would store unrelated flags.
  if (!inFlags_) {
    Materialize();
    return;
  }
  Byte(0x9F);
  inAH_ = true;
}
// Inside an action part the sentence result is known: TRUE under THEN, FALSE under OTHRW.
void Generator::Materialize() {
  if (ladder_) B({0x26, 0x8B, 0x45, 0x20});  // the network result saved for the actions
  else if (known_) B({0x30, 0xE4});
  else B({0xB4, 0x40});
  inAH_ = true;
  inFlags_ = false;
}

bool Generator::DirectlyNegatable(const Node* leaf) {
  // F is tested by comparing a whole word, with no masked bit in AL to invert, so its negation has
  // to go through AH.
  return leaf && !leaf->inner && leaf->letters != "F";
}

bool Generator::Simple(const Node* n) {
  // Simple operands can be tested with one TestLeaf call, without pushing the left result. Logic
  // uses this to choose its second operand.
  if (!n) return false;
  if (!n->inner) return true;
  return n->type == 'n' && n->left && !n->left->inner && DirectlyNegatable(n->left.get());
}

void Generator::TestLeaf(const Node* leaf, bool negate) {
  Operand o = ResolveBit(leaf);
  // Inverting AL before the mask makes a clear bit give a nonzero value and so TRUE. A caller must
  // not ask this for F, whose case ignores negate.
  auto maskAL = [&](int mask) {
    if (negate) B({0xF6, 0xD0});
    B({0x24, mask});
  };
  switch (o.cls) {
    case Operand::kImageBit:
      B({0x8A, 0x84});
      Word(o.off);
      // Reading a bit is recorded in the use map just as writing one is.
      MarkBits(o.off, o.mask);
      maskAL(o.mask);
      break;
    case Operand::kErrorBit:
      B({0x83, 0xBC});
      Word(image::kErrorWord);
      Byte(0x00);
      MarkWord(image::kErrorWord);
      break;
    case Operand::kStart:
      ServiceCall(header::kStartFlag);
      maskAL(0x01);
      break;
    case Operand::kFieldbusBit:
      FieldbusAccess(o, 0x8A, 0x85);
      maskAL(o.mask);
      break;
    default:
      // reported already; keep the code stream consistent
      B({0x30, 0xC0});
      break;
  }
  // The image, error-word and field-bus forms work in AL and the flags only, so Logic can keep the
  // left operand's result in AH across them.
  inFlags_ = true;
  inAH_ = false;
}

// Every operand of a tree costs code bytes, so a tree deeper than this could never fit the code
// segment; refusing it early keeps the recursion bounded.
constexpr int kMaxTreeDepth = 12000;

struct Generator::DepthGuard {
  // Bit and WordValue share the count, so the word operands of a comparison add to the depth of
  // the bit tree around it.
  DepthGuard(Generator& g) : g_(g) {
    if (++g_.treeDepth_ > kMaxTreeDepth) g_.diag_.Fatal(2);
  }
  ~DepthGuard() { --g_.treeDepth_; }
  Generator& g_;
};

void Generator::Bit(const Node* n) {
  DepthGuard guard(*this);
  if (!n) Internal(5);
  if (!n->inner) {
    TestLeaf(n, false);
    return;
  }
  switch (n->type) {
    case 'n': {
      const Node* c = n->left.get();
      if (c && !c->inner && DirectlyNegatable(c)) {
        TestLeaf(c, true);
        return;
      }
      Bit(c);
      EnsureAH();
      // Flips bit 6 of AH, the place of the zero flag, and with it TRUE and FALSE.
      B({0x80, 0xF4, 0x40});
      inAH_ = true;
      inFlags_ = false;
      return;
    }
    case 'u':
    case 'o':
    case 'x': Logic(n); return;
    case kLoadWords: {
      // comparison with destinations
      Compare(n->left.get());
      // BitDestination leaves the result in AH, so one comparison can be written to several
      // destinations.
      for (const Node* q : ChainItems(n->right.get(), kList)) {
        if (!q->inner || q->type != 'q') Internal(6);
        const Node* op = q->left.get();
        bool neg = op->inner && op->type == 'n';
        const Node* leaf = neg ? op->left.get() : op;
        if (IsWordKind(leaf->letters)) Internal(8);  // a comparison has no word value
        BitDestination(leaf, neg);
      }
      return;
    }
    default:
      // Relies on the comparison codes forming one unbroken range from kLess to kGreaterEqual.
      if (n->type >= il::kLess && n->type <= il::kGreaterEqual) {
        Compare(n);
        return;
      }
      Internal(9);
  }
}

namespace {
bool IsLogicNode(const Node* n) { return n && n->inner && (n->type == 'u' || n->type == 'o' || n->type == 'x'); }
bool IsArithNode(const Node* n) {
  if (!n || !n->inner) return false;
  switch (n->type) {
    case '+': case '-': case '*': case '/': case 'u': case 'o': case 'x': return true;
    default: return false;
  }
}
}  // namespace

void Generator::Logic(const Node* top) {
  // A condition of many terms is a chain leaning on its first operand; the chain is walked here
  // rather than by one nested call per term. Each link: its first operand (generated before it),
  // then its second one and the operator.
  struct Link {
    const Node* node;
    const Node* second;
  };
  std::vector<Link> links;
  const Node* n = top;
  const Node* first = nullptr;
  for (;;) {
    const Node* l = n->left.get();
    const Node* r = n->right.get();
    // The simple operand is put second, where it needs no push and pop. The three operators give
    // the same value with their operands exchanged, though the order of evaluation changes.
    if (!Simple(r) && Simple(l)) std::swap(l, r);
    links.push_back({n, r});
    if (!IsLogicNode(l)) {
      first = l;
      break;
    }
    n = l;
  }
  // Links were collected from the top down and are generated in reverse. For (a AND b) OR c that
  // gives a, then AND b, then OR c.
  Bit(first);
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    const Node* r = it->second;
    EnsureAH();
    if (Simple(r)) {
      bool neg = r->inner;
      TestLeaf(neg ? r->left.get() : r, neg);
    } else {
      // The left result waits on the stack while the right one is worked out. POP changes no
      // flags, so afterwards AH holds the left result and the zero flag the right one.
      Push(0x50);
      Bit(r);
      EnsureFlags();
      Pop(0x58);
    }
    switch (it->node->type) {
      // AND makes AH FALSE when the right side is FALSE; OR makes it TRUE when the right side is
      // TRUE; otherwise the left result stands. XOR combines both flag bytes and inverts them:
      // TRUE (0) with FALSE (1) gives 1, inverted 0, which is TRUE.
      case 'u': B({0x75, 0x02, 0xB4, 0x40}); break;
      case 'o': B({0x74, 0x02, 0x30, 0xE4}); break;
      default: B({0x88, 0xE0, 0x9F, 0x30, 0xC4, 0xF6, 0xD4}); break;
    }
    inAH_ = true;
    inFlags_ = false;
  }
}

void Generator::Compare(const Node* n) {
  const Node* l = n->left.get();
  const Node* r = n->right.get();
  // A lone leaf on the left is loaded second, which saves the push; the relations below allow for
  // the exchange.
  bool swapped = !l->inner && r->inner;
  const Node* first = swapped ? r : l;
  const Node* second = swapped ? l : r;
  WordValue(first);
  if (!second->inner) {
    Byte(0x93);
    WordValue(second);
  } else {
    Push(0x50);
    WordValue(second);
    Pop(0x5B);
  }
  int rel = n->type;
  if (rel == il::kEqual) {
    // Equal words leave the zero flag set, which would mean FALSE, so bit 6 of AH is flipped. For
    // "not equal" the flag is already right.
    B({0x29, 0xD8, 0x9F, 0x80, 0xF4, 0x40});
    inAH_ = true;
    inFlags_ = false;
    return;
  }
  if (rel == il::kNotEqual) {
    B({0x29, 0xD8});
    inFlags_ = true;
    inAH_ = false;
    return;
  }
  // AX holds the right value (left when swapped), BX the other; unsigned
  int jcc = 0;
  // The jump is taken when the relation is TRUE. For 5 < 9 unswapped, AX is 9 and BX is 5, and
  // "above" (0x77) holds. As the comparison is unsigned, 65535 is greater than 1 and not a -1.
  switch (rel) {
    case il::kLess: jcc = swapped ? 0x72 : 0x77; break;
    case il::kGreater: jcc = swapped ? 0x77 : 0x72; break;
    case il::kLessEqual: jcc = swapped ? 0x76 : 0x73; break;
    default: jcc = swapped ? 0x73 : 0x76; break;
  }
  B({0x39, 0xD8, jcc, 0x04, 0xB4, 0x40, 0xEB, 0x02, 0x30, 0xE4});
  inAH_ = true;
  inFlags_ = false;
}

void Generator::BitDestination(const Node* leaf, bool negate) {
  Operand o = ResolveBit(leaf);
  // The error state and the start flag can be tested but cannot be the destination of a result.
  if (o.cls == Operand::kErrorBit || o.cls == Operand::kStart) {
    diag_.Reported("unknown bit operand.");
    return;
  }
  if (o.cls == Operand::kNone) return;
  // Both copies are needed: the flags for the jump below, and AH because writing the bit destroys
  // the flags while further destinations still want the result.
  if (inAH_ && !inFlags_) Byte(0x9E);
  else if (inFlags_ && !inAH_) Byte(0x9F);
  else if (!inAH_ && !inFlags_) {
    Materialize();
    Byte(0x9E);
  }
  int jcc = negate ? 0x74 : 0x75;
  if (o.cls == Operand::kFieldbusBit) {
    FieldbusWalk(o);
    // Same pattern as FlagToBit, but the ES prefix makes each write 6 bytes long, hence distances
    // 8 and 6 instead of 7 and 5.
    B({jcc, 0x08, 0x26, 0x80, 0xA5});
    Word(o.byte);
    B({~o.mask & 0xFF, 0xEB, 0x06, 0x26, 0x80, 0x8D});
    Word(o.byte);
    B({o.mask, 0xC4, 0x7E, 0xFC});
  } else {
    FlagToBit(jcc, o.off, o.mask);
    MarkBits(o.off, o.mask);
  }
  inAH_ = true;
  inFlags_ = false;
}

// The bit cleared where `jcc` jumps, set otherwise.
void Generator::FlagToBit(int jcc, int off, int mask) {
  // When the condition holds, the jump passes the 5-byte clear and the 2-byte jump and lands on
  // the set. With 0x75 a TRUE result therefore sets the bit and FALSE clears it.
  B({jcc, 0x07});
  ClearBits(off, mask);
  B({0xEB, 0x05});
  SetBits(off, mask);
}

void Generator::Shift(const Node* leaf) {
  if (leaf->letters != "A" && leaf->letters != "M") {
    diag_.Reported("unknown bit operand.");
    return;
  }
  Operand o = ResolveBit(leaf);
  // An A operand can also resolve to a field-bus bit, which cannot be shifted and is reported.
  if (o.cls != Operand::kImageBit) {
    if (o.cls != Operand::kNone) diag_.Reported("unknown bit operand.");
    return;
  }
  EnsureAH();
  B({0x8A, 0x84});
  Word(o.off);
  B({0x24, o.mask});
  // Exchanges the two values: the flags take the incoming result for the write below, and AH ends
  // up with the bit's old value. The next destination in the chain then receives that old value,
  // as in a shift register.
  B({0x86, 0xE0, 0x9F, 0x86, 0xE0, 0x9E, 0x86, 0xE0});
  Push(0x50);
  FlagToBit(0x75, o.off, o.mask);
  Pop(0x58);
  MarkBits(o.off, o.mask);
  inAH_ = true;
  inFlags_ = false;
}

void Generator::BitLoad(const Node* chain) {
  std::vector<const Node*> items = ChainItems(chain, kList);
  if (items.empty()) return;
  const Node* expr = items.front();
  if (expr->inner && (expr->type == 'q' || expr->type == 'v')) Internal(10);  // no value to move
  Bit(expr);
  for (std::size_t i = 1; i < items.size(); ++i) {
    const Node* d = items[i];
    // 'q' items copy the current result; other items shift it, so whatever follows a shift gets
    // the bit's previous value.
    if (d->type == 'q') BitDestination(d->left.get(), false);
    else Shift(d->left.get());
  }
  // AH may now hold a loaded or shifted value; the next action must start from the sentence result
  // again.
  inFlags_ = inAH_ = false;
}

// ---- words ----------------------------------------------------------------------------------

void Generator::Load(const Node* leaf) {
  Operand o = ResolveWord(leaf);
  switch (o.cls) {
    case Operand::kConst:
      Byte(0xB8);
      Word(o.number);
      break;
    case Operand::kImageWord:
    case Operand::kErrorWord:
      B({0x8B, 0x84});
      Word(o.off);
      MarkWord(o.off);
      break;
    case Operand::kSpecial: ServiceCallWith(o.number, header::kReadSpecial); break;
    case Operand::kFieldbusWord:
      FieldbusAccess(o, o.wordOrg ? 0x8B : 0x8A, 0x85);
      // Byte-organised data fills AL only, so AH is cleared to give a value of 0 to 255.
      if (!o.wordOrg) B({0x30, 0xE4});
      break;
    default: B({0x31, 0xC0}); break;
  }
}

void Generator::WordValue(const Node* n) {
  DepthGuard guard(*this);
  if (!n) Internal(11);
  if (!n->inner) {
    Load(n);
    return;
  }
  switch (n->type) {
    case kLoadWords: {
      WordValue(n->left.get());
      for (const Node* z : ChainItems(n->right.get(), kList)) {
        if (z->inner || z->letters.empty() || z->letters[0] != 'z') Internal(12);
        Function(static_cast<int>(z->num));
      }
      return;
    }
    case '+':
    case '-':
    case '*':
    case '/':
    case 'u':
    case 'o':
    case 'x': Arith(n); return;
    default: Internal(13);
  }
}

namespace {
bool IsMemLeaf(const Node* n, const std::string& letters, std::int64_t sub) {
  // Constants count as memory operands too, since both fit into a single instruction on AX.
  // Special O words and field-bus words do not: they need a service call or a change of ES:DI.
  if (n->inner) return false;
  if (letters == "@") return true;
  if (letters == "O" && n->num >= 32 && n->num <= 38) return false;
  if ((letters == "EW" || letters == "AW") && sub != 0) return false;
  return letters != "AV" && letters != "EV" && letters != "FV" && letters != "MV";
}
bool IsMem(const Node* n) { return IsMemLeaf(n, n->letters, n->sub); }
}  // namespace

void Generator::Arith(const Node* top) {
  // A chain of word operations on memory operands (AW1 + AW2 + AW3 ...) leans left: its links
  // are walked here, not by one nested call each.
  std::vector<const Node*> links;
  const Node* n = top;
  // For AW1 + AW2 + AW3 the walk stops at AW1 + AW2, which ArithLink computes; AW3 is then added
  // to AX.
  while (IsMem(n->right.get()) && IsArithNode(n->left.get())) {
    links.push_back(n);
    n = n->left.get();
  }
  ArithLink(n);
  for (auto it = links.rbegin(); it != links.rend(); ++it) OpMem((*it)->type, (*it)->right.get(), false);
}

void Generator::ArithLink(const Node* n) {
  const Node* l = n->left.get();
  const Node* r = n->right.get();
  int op = n->type;
  if (IsMem(r)) {
    WordValue(l);
    OpMem(op, r, false);
    return;
  }
  // Computes the right side into AX first and lets OpMem correct the order, which saves a push and
  // pop.
  if (IsMem(l)) {
    WordValue(r);
    OpMem(op, l, true);
    return;
  }
  WordValue(l);
  Push(0x50);
  WordValue(r);
  Pop(0x5B);  // AX right, BX left
  switch (op) {
    case '+': B({0x01, 0xD8}); break;
    case 'o': B({0x09, 0xD8}); break;
    case 'u': B({0x21, 0xD8}); break;
    case 'x': B({0x31, 0xD8}); break;
    case '*': B({0xF7, 0xEB}); break;
    // Subtraction and division depend on the order, so left and right are exchanged first to put
    // the left side into AX.
    case '-': B({0x87, 0xC3, 0x29, 0xD8}); break;
    default:
      B({0x87, 0xC3});
      Divide();
      break;
  }
}

// AX op operand; `reversed` when the operand is the left side and AX the right.
void Generator::OpMem(int op, const Node* leaf, bool reversed) {
  Operand o = ResolveWord(leaf);
  bool isConst = o.cls == Operand::kConst;
  // AX is set to 0 so that the code around it stays well formed; the reported error already counts
  // against the compile.
  if (!isConst && o.cls != Operand::kImageWord && o.cls != Operand::kErrorWord) {
    B({0x31, 0xC0});
    return;  // reported by ResolveWord
  }
  if (!isConst) MarkWord(o.off);
  auto mem = [&](int opcode, int modrm) {
    B({opcode, modrm});
    Word(o.off);
  };
  auto imm = [&](int opcode) {
    Byte(opcode);
    Word(o.number);
  };
  switch (op) {
    case '+': isConst ? imm(0x05) : mem(0x03, 0x84); break;
    case '-':
      isConst ? imm(0x2D) : mem(0x2B, 0x84);
      // AX held the right side, so the difference has the wrong sign: for 10 - 3 it is 3 - 10 =
      // -7, negated to 7.
      if (reversed) B({0xF7, 0xD8});
      break;
    case 'u': isConst ? imm(0x25) : mem(0x23, 0x84); break;
    case 'o': isConst ? imm(0x0D) : mem(0x0B, 0x84); break;
    case 'x': isConst ? imm(0x35) : mem(0x33, 0x84); break;
    case '*':
      if (isConst) {
        imm(0xBB);
        B({0xF7, 0xEB});
      } else {
        mem(0xF7, 0xAC);
      }
      break;
    default:  // '/'
      if (!reversed) {
        isConst ? imm(0xBB) : mem(0x8B, 0x9C);
      } else {
        // AX holds the divisor here, so it moves to BX before the left side is loaded into AX.
        B({0x89, 0xC3});
        isConst ? imm(0xB8) : mem(0x8B, 0x84);
      }
      Divide();
      break;
  }
}

// AX / BX, signed. A zero divisor and -32768 / -1 (which would trap the CPU) set the error
// word to 34 and end the scan before anything is stored.
void Generator::Divide() {
  // Distances: a zero divisor skips 10 bytes to the error call; a divisor other than -1 skips 19,
  // and a dividend other than -32768 skips 14, both to the division. The 14 are the service call
  // (11) and JumpToEnd (3).
  B({0x83, 0xFB, 0x00, 0x74, 0x0A});
  B({0x83, 0xFB, 0xFF, 0x75, 0x13});
  B({0x3D, 0x00, 0x80, 0x75, 0x0E});
  ServiceCallWith(34, header::kError);
  JumpToEnd();
  B({0x99, 0xF7, 0xFB});
}

void Generator::Function(int f) {
  switch (f) {
    case il::kSwap: B({0x86, 0xC4}); break;
    case il::kShl: B({0xD1, 0xE0}); break;
    case il::kShr: B({0xD1, 0xE8}); break;
    case il::kRol: B({0xD1, 0xC0}); break;
    case il::kRor: B({0xD1, 0xC8}); break;
    case il::kInv: B({0xF7, 0xD0}); break;
    case il::kCpl: B({0xF7, 0xD8}); break;
    case il::kBid:
      // Binary to BCD by dividing by 1000, 100 and 10: 1234 becomes 0x1234. Larger values are not
      // refused; 12345 gives 0xC345.
      B({0x31, 0xD2, 0xB9, 0xE8, 0x03, 0xF7, 0xF1, 0xB1, 0x04, 0xD3, 0xE0, 0x89, 0xC3, 0x89, 0xD0, 0x31, 0xD2, 0xB9, 0x64,
         0x00, 0xF7, 0xF1, 0x09, 0xC3, 0x89, 0xD0, 0xB1, 0x0A, 0xF6, 0xF1, 0xB1, 0x04, 0xD2, 0xE0, 0x08, 0xE0, 0x88, 0xDC});
      break;
    case il::kDeb:
      // BCD to binary, digit by digit from the top: 0x1234 runs through 1, 12, 123 and 1234.
      // Digits above 9 are not checked.
      B({0x89, 0xC3, 0x31, 0xC0, 0x88, 0xF8, 0xB1, 0x04, 0xD2, 0xE8, 0xB9, 0x0A, 0x00, 0xF7, 0xE1, 0x80, 0xE7, 0x0F, 0x00,
         0xF8, 0xF7, 0xE1, 0x88, 0xDF, 0xB1, 0x04, 0xD2, 0xEF, 0x00, 0xF8, 0x80, 0xD4, 0x00, 0xB9, 0x0A, 0x00, 0xF7, 0xE1,
         0x80, 0xE3, 0x0F, 0x00, 0xD8, 0x80, 0xD4, 0x00});
      break;
    default: Internal(14);
  }
}

// value in AX
void Generator::StoreWord(const Node* leaf) {
  Operand o = ResolveWord(leaf);
  switch (o.cls) {
    case Operand::kConst: diag_.Reported("unknown word operand."); break;
    case Operand::kImageWord:
      StoreImageWord(o.off);
      if (o.letters == "ZW") {
        // a stored counter value sets the counter bit
        int st = image::kCounters + 6 * o.number;
        SetBits(st, 1);
        MarkBits(st, 1);
      }
      break;
    case Operand::kErrorWord: StoreErrorWord(); break;
    case Operand::kSpecial:
      WriteSpecialParams(o.number);
      ServiceCall(header::kWriteSpecial);
      // pop ax before reloading ES:DI is the order of the parameter form; keep AX for more destinations
      break;
    case Operand::kFieldbusWord: FieldbusAccess(o, o.wordOrg ? 0x89 : 0x88, 0x85); break;
    default: break;
  }
  // Takes back the value that WriteSpecialParams saved, so that further destinations still find it
  // in AX.
  if (o.cls == Operand::kSpecial) Byte(0x58);
}

void Generator::WordLoad(const Node* l) {
  const Node* value = l->left.get();
  if (value && value->inner && value->type >= il::kLess && value->type <= il::kGreaterEqual) {
    Bit(l);  // comparison with destinations
    inFlags_ = inAH_ = false;
    return;
  }
  WordValue(value);
  // Functions and destinations are handled in their written order, so a function changes the value
  // only for the destinations after it.
  for (const Node* d : ChainItems(l->right.get(), kList)) {
    if (!d->inner) {
      if (d->letters.empty() || d->letters[0] != 'z') Internal(15);
      Function(static_cast<int>(d->num));
      continue;
    }
    if (d->type == 'm') Internal(16);  // TO timer WITH value has no translation
    if (d->type != 'q') Internal(17);
    const Node* op = d->left.get();
    if (op->inner) Internal(18);  // TO N of a word value
    if (!IsWordKind(op->letters)) Internal(19);  // a word value to a bit
    StoreWord(op);
  }
  inFlags_ = inAH_ = false;
}

void Generator::IncDec(const Node* n, bool inc) {
  const Node* leaf = n->left.get();
  if (leaf->inner) {
    diag_.Reported("cannot increment/decrement an expression.");
    return;
  }
  Operand o = ResolveWord(leaf);
  switch (o.cls) {
    case Operand::kConst: diag_.Reported("cannot increment/decrement a constant."); break;
    case Operand::kImageWord: {
      B({0xFF, inc ? 0x84 : 0x8C});
      Word(o.off);
      MarkWord(o.off);
      if (o.letters == "ZW") {
        int st = image::kCounters + 6 * o.number;
        int zv = st + 2;
        // Counting up clears the counter bit when the new value equals the preset exactly: with a
        // preset of 5 starting from 0, on the fifth count. AX is saved around the comparison, and
        // the jump of 5 passes the clear only, so pop ax is reached either way.
        if (inc) {
          B({0x50, 0x8B, 0x84});
          Word(o.off);
          B({0x3B, 0x84});
          Word(zv);
          B({0x75, 0x05});
          ClearBits(st, 1);
          Byte(0x58);
          MarkWord(zv);
        } else {
          // Counting down clears the counter bit when the value reaches 0; the preset plays no
          // part.
          B({0x83, 0xBC});
          Word(o.off);
          B({0x00, 0x75, 0x05});
          ClearBits(st, 1);
        }
        MarkBits(st, 1);
      }
      break;
    }
    case Operand::kErrorWord:
      B({0x8B, 0x84});
      Word(image::kErrorWord);
      Byte(inc ? 0x40 : 0x48);
      StoreErrorWord();
      break;
    case Operand::kSpecial:
      // A special operand cannot be changed in place, so it is read through one service, changed
      // in AX and written back through another.
      ServiceCallWith(o.number, header::kReadSpecial);
      Byte(inc ? 0x40 : 0x48);
      WriteSpecialParams(o.number);
      ServiceCall(header::kWriteSpecial);
      Byte(0x58);
      break;
    case Operand::kFieldbusWord: FieldbusAccess(o, o.wordOrg ? 0xFF : 0xFE, inc ? 0x85 : 0x8D); break;
    default: break;
  }
  inFlags_ = inAH_ = false;
}

// ---- actions --------------------------------------------------------------------------------

void Generator::TimerStart(const Operand& t, int mode) {
  // The mode is pushed before the timer number; the service takes both.
  Byte(0xB8);
  Word(mode);
  Byte(0x50);
  ServiceCallWith(t.number, header::kTimer);
}

void Generator::DelayTimer(const Operand& t, bool offDelay) {
  EnsureFlags();
  int st = t.off;
  // The off-delay (TA) leaves at once while the result is TRUE, the on-delay (TE) while it is
  // FALSE. The other path is the one that may start the timer.
  B({offDelay ? 0x75 : 0x74, 0x00});
  int toL1 = Here() - 1;
  B({0x8A, 0x84});
  Word(st);
  // Status bit 1 remembers the state of the last pass, so the timer is started only on the change:
  // TE on the first TRUE pass, TA on the first FALSE pass after a TRUE one.
  B({0x24, 0x02, offDelay ? 0x74 : 0x75, 0x00});
  int toL2 = Here() - 1;
  TimerStart(t, offDelay ? 0x0201 : 0x0101);
  PatchRel8(toL2, Here());
  if (offDelay) ClearBits(st, 0x02);
  else SetBits(st, 0x02);
  B({0xEB, 0x00});
  int toL3 = Here() - 1;
  PatchRel8(toL1, Here());
  // The idle state: TA sets the output bit and the memory bit, TE clears both.
  if (offDelay) SetBits(st, 0x03);
  else ClearBits(st, 0x03);
  PatchRel8(toL3, Here());
  MarkBits(st, 3);
  inFlags_ = inAH_ = false;
}

void Generator::SetReset(const Node* n, bool set) {
  const Node* leaf = n->left.get();
  const Node* value = n->right.get();
  const std::string_view k = leaf->letters;  // a view compares its length first
  if (k == "TV" || k == "TW") {
    diag_.Reported("unknown bit operand.");
    return;
  }
  Operand o = ResolveBit(leaf);
  if (o.cls == Operand::kNone) return;
  if (k == "T" || k == "TA" || k == "TE") {
    if (!set) {
      TimerStart(o, 2);
      MarkBits(o.off, k == "T" ? 1 : 3);
      inFlags_ = inAH_ = false;
      return;
    }
    if (value) {
      // Stores the preset into TV, 2 bytes into the timer's record, before the timer is started.
      WordValue(value);
      StoreImageWord(image::kTimers + 10 * o.number + 2);
      inFlags_ = inAH_ = false;
    }
    if (k == "T") {
      TimerStart(o, 1);
      MarkBits(o.off, 1);
      inFlags_ = inAH_ = false;
    } else {
      // Outside ladder mode the result tested there is the known one: TRUE under THEN, FALSE under
      // OTHRW.
      DelayTimer(o, k == "TA");
    }
    return;
  }
  if (value && k != "Z") Internal(20);
  if (k == "Z") {
    if (set) {
      // Setting a counter stores the optional preset in ZV, sets its bit and puts the count ZW to
      // 0. A reset clears the bit and leaves preset and count alone.
      if (value) {
        WordValue(value);  // the preset
        StoreImageWord(o.off + 2);
      }
      SetBits(o.off, 1);
      B({0xC7, 0x84});
      Word(o.off + 4);
      Word(0);
      MarkWord(o.off + 4);
    } else {
      ClearBits(o.off, 1);
    }
    MarkBits(o.off, 1);
    return;
  }
  if (k == "P" || k == "PS") {
    B({0x53, 0x50, 0x8B, 0x84});
    Word(o.off);
    Byte(0xBB);
    Word(o.number);
    // Setting P also sets PS, and resetting P clears both; for PS only bit 0 changes. The new
    // status goes to the service together with the program number.
    if (set) B({0x0C, k == "P" ? 0x03 : 0x01});
    else B({0x24, k == "P" ? 0xFC : 0xFE});
    B({0x53, 0x50});
    ServiceCall(header::kProgramStatus);
    B({0x58, 0x5B});
    MarkBits(o.off, 3);
    inFlags_ = inAH_ = false;
    // A program that resets itself must not run the rest of its actions in this scan.
    if (!set && k == "P" && opt_.kind == ModuleKind::kProgram && o.number == opt_.ownNumber) JumpToEnd();
    return;
  }
  switch (o.cls) {
    case Operand::kImageBit:
      if (set) SetBits(o.off, o.mask);
      else ClearBits(o.off, o.mask);
      MarkBits(o.off, o.mask);
      break;
    case Operand::kFieldbusBit:
      FieldbusWalk(o);
      B({0x26, 0x80, set ? 0x8D : 0xA5});
      Word(o.byte);
      B({set ? o.mask : (~o.mask & 0xFF), 0xC4, 0x7E, 0xFC});
      break;
    case Operand::kErrorBit:
      if (set) Internal(7);
      // Resetting the error bit means sending error 0 to the service, with AX saved around the
      // call.
      B({0x50, 0x31, 0xC0, 0x50});
      ServiceCall(header::kError);
      Byte(0x58);
      MarkWord(image::kErrorWord);
      inFlags_ = inAH_ = false;
      break;
    default: diag_.Reported("unknown bit operation."); break;
  }
}

void Generator::ModuleCall(const Node* n) {
  const Node* call = n->left.get();
  // Parameters go into the special operands from 32 upward, in the order they are written.
  int k = 32;
  for (const Node* v : ChainItems(n->right.get(), kList)) {
    WordValue(v);
    WriteSpecialParams(k++);
    B({0x26, 0xFF, 0x5D, header::kWriteSpecial, 0x58, 0xC4, 0x7E, 0xFC});
  }
  int number = static_cast<int>(call->num);
  bool cmp = call->letters == "c";
  // Records the module as called, once however many calls there are. A number outside 0 to 99 is
  // left out of the tables, but the call is still generated.
  if (number >= 0 && number < 100) (cmp ? obj_.cmpCalls : obj_.cfmCalls)[number] = 1;
  if (cmp) {
    // Keeps the current resume address, because the next lines replace it for the time of the
    // call.
    B({0x26, 0x8B, 0x45, 0x1C, 0x26, 0x89, 0x45, 0x1E});
    // The new resume address lies 22 bytes past the pop: 1 + 3 + 4, the service call (11) and the
    // jump (3). The scan ends after the start, and the next one goes on behind the jump.
    B({0xE8, 0x00, 0x00, 0x58, 0x05, 0x16, 0x00, 0x26, 0x89, 0x45, 0x1C});
    ServiceCallWith(number, header::kStartCmp);
    JumpToEnd();
    // First thing on resuming: the former resume address is put back, so a step carries on from
    // its own body in later scans.
    B({0x26, 0x8B, 0x45, 0x1E, 0x26, 0x89, 0x45, 0x1C});
  } else {
    // A CFM is called directly and the same scan continues after it.
    ServiceCallWith(number, header::kCallCfm);
  }
}

void Generator::JumpToStep(int n) {
  Label& label = labels_[n];
  Byte(0xE9);
  int site = Here();
  Word(0);
  // A step already placed gives its distance now; otherwise Step fills it in. Sites still waiting
  // at the end are reported by Finish.
  if (label.pos >= 0) PatchRel16(site, label.pos);
  else label.waiting.push_back(site);
}

// ---- frame exit -----------------------------------------------------------------------------

ModuleObject Generator::Finish() {
  // A module without units still gets a complete frame.
  if (!entered_) FrameEntry();
  bool stepProgramModule = stepProgram_ && opt_.kind == ModuleKind::kProgram;
  // Only a JMP leaves a resume address (and its label) for the next scan.
  if (ladder_ && opt_.kind != ModuleKind::kCfm) B({0x31, 0xC0, 0x26, 0x89, 0x45, 0x22, 0x26, 0x89, 0x45, 0x1C});
  if (stepProgramModule) {
    // Reached when the last step is done: the address 8 bytes past the pop, which is the end
    // position taken below, becomes the resume address and marks the program as finished.
    B({0x26, 0x8B, 0x45, 0x20, 0x9E, 0x74, 0x0B, 0xE8, 0x00, 0x00, 0x58, 0x05, 0x08, 0x00, 0x26, 0x89, 0x45, 0x1C});
  } else if (stepProgram_ && opt_.kind == ModuleKind::kCmp) {
    // A finished CMP clears condition, step number and resume address, so its next start begins
    // with the first step.
    B({0x26, 0x8B, 0x45, 0x20, 0x9E, 0x74, 0x0E, 0x31, 0xC0, 0x26, 0x89, 0x45, 0x20, 0x26, 0x89, 0x45, 0x22, 0x26,
       0x89, 0x45, 0x1C});
  }
  // Code emitted before this point is skipped by the jumps to the end of the scan; code after it
  // runs in every scan.
  int end = Here();
  for (int site : endList_) PatchRel16(site, end);
  if (stepProgramModule) {
    // Works out the run-time address of the end and compares it with the resume address. If they
    // differ, the program is not finished and the 22 bytes of the status call are skipped.
    B({0xE8, 0x00, 0x00, 0x58, 0x2D, 0x03, 0x00, 0x26, 0x39, 0x45, 0x1C, 0x75, 0x16});
    // Takes the program number from the structure whose far pointer the caller passed at [bp+0Ch],
    // and sends status 0 for it. ES and SI are restored before the service is called.
    B({0x06, 0x56, 0xC4, 0x76, 0x0C, 0x26, 0x8B, 0x5C, 0x22, 0x5E, 0x07, 0x31, 0xC0, 0x53, 0x50});
    ServiceCall(header::kProgramStatus);
  }
  // Restoring SP from BP drops whatever is still pushed, whichever path led here. The far return
  // also removes the caller's 4-byte parameter.
  B({0x89, 0xEC, 0x1F, 0x5F, 0x5E, 0x5D, 0xCA, 0x04, 0x00});
  for (auto& [n, label] : labels_) {
    // Reported once for each missing target, however many jumps wait for it.
    if (label.pos < 0 && !label.waiting.empty()) diag_.Reported("step missing.");
  }
  obj_.code = code_;
  obj_.language = ladder_ ? 1 : 0;
  obj_.sentenceBits = static_cast<std::uint16_t>(ladder_ ? networks_ : 0);
  // Keeps the records in ascending module order and leaves out modules without any access; numbers
  // start at 1, so entry 0 is unused.
  for (int m = 1; m < 100; ++m) {
    if (fbUse_[m].inputBytes || fbUse_[m].outputBytes) obj_.fieldbus.push_back(fbUse_[m]);
  }
  return obj_;
}

}  // namespace backend
