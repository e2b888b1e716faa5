// The ladder element model: elements of a network's tree, coils and coil lists, with their
// stored bytes in the ladder file and their letter-code text.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ladder/host.h"
#include "ladder/pou.h"
#include "ladder/rects.h"
#include "ladder/search.h"
#include "ladder/stream.h"

namespace ladder {

class VarTable;

enum ElementKind : int {
  kKindNone = 0, kKindOperand = 1, kKindBox = 2, kKindAssign = 3, kKindFunctionBox = 4,
  kKindModuleBox = 5, kKindJump = 6, kKindReturn = 7, kKindRung = 8, kKindSerial = 9,
  kKindParallel = 10, kKindContact = 11,
};
inline constexpr uint8_t kKindLastBit = 0x40, kKindNegatedBit = 0x80, kKindCodeMask = 0x3F;
inline constexpr int kWriteVersion = 143;
// Nesting deeper than this is refused as a damaged file: the editor builds nothing near it.
inline constexpr int kMaxNesting = 200;

// State of one read of a ladder file: the version and the first fault. Every element and
// coil reader below the list reader consults it, so reads on several threads do not meet.
class ReadContext {
 public:
  ReadContext(Stream& stream, const Host& host) : stream_(stream), host_(host) {}
  Stream& stream() { return stream_; }
  const Host& host() const { return host_; }
  int version = kWriteVersion;
  int depth = 0;
  // A module call's pins were fitted again to its description, changed since the file was saved.
  bool refitted = false;

  bool U8(uint8_t& v);
  bool I16(int16_t& v);
  bool I32(int32_t& v);
  bool ShortText(std::string& text);
  bool LongText(std::string& text);
  bool Fail(std::string what);
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  bool Bytes(void* p, int32_t n, const char* what);
  Stream& stream_;
  const Host& host_;
  std::string error_;
};

class WriteContext {
 public:
  WriteContext(Stream& stream, const Host& host) : stream_(stream), host_(host) {}
  Stream& stream() { return stream_; }
  const Host& host() const { return host_; }
  bool U8(uint8_t v);
  bool I16(int16_t v);
  bool I32(int32_t v);
  // One length byte; a longer text is cut to its first 255 bytes.
  bool ShortText(std::string_view text);
  bool LongText(std::string_view text);
  bool ok = true;

 private:
  bool Bytes(const void* p, int32_t n);
  Stream& stream_;
  const Host& host_;
};

// Where letter-code text goes: pieces without line end join the next piece.
class TextSink {
 public:
  TextSink(Stream& stream, const Host& host) : stream_(stream), host_(host) {}
  const Host& host() const { return host_; }
  void Write(std::string_view text);
  void Line(std::string_view text = {});
  int32_t Lines() const { return stream_.GetLineCount(); }
  bool ok = true;

 private:
  Stream& stream_;
  const Host& host_;
};

// "(*", the comment as typed, "*)" and the operand in stored notation; the comment is shortened
// so that the whole text fits the 255 bytes of a short string and the operand is never cut.
std::string CommentedOperandToStored(std::string_view comment, std::string_view operand,
                                     const Host& host);
// The inverse: the comment up to the "*)" that leaves a stored operand behind it, whatever
// delimiters the comment holds; the rest the operand.
void CommentedOperandFromStored(std::string_view text, std::string& comment,
                                std::string& operand, const Host& host);

class Coil {
 public:
  enum Flag : uint32_t {
    kNegated = 0x01, kSetReset = 0x02, kJump = 0x04, kReturn = 0x08, kIncDec = 0x10,
  };
  explicit Coil(std::string operand = {}) : operand_(std::move(operand)) {}
  Coil(const Coil& other)
      : flags_(other.flags_), operand_(other.operand_), comment_(other.comment_) {}
  Coil& operator=(const Coil&) = delete;

  bool IsNegated() const { return flags_ & kNegated; }
  void SetNegated(bool on) { SetFlags(kNegated, on); }
  bool IsSetReset() const { return flags_ & kSetReset; }
  // The program sets this flag by its commands; tests build coils with it.
  void SetSetResetForTesting(bool on) { SetFlags(kSetReset, on); }
  bool IsIncDec() const { return flags_ & kIncDec; }
  void SetIncDecForTesting(bool on) { SetFlags(kIncDec, on); }
  bool HasFlags(uint32_t mask) const { return (flags_ & mask) != 0; }
  void SetFlags(uint32_t mask, bool on) { flags_ = on ? (flags_ | mask) : (flags_ & ~mask); }
  uint32_t Flags() const { return flags_; }
  const std::string& Operand() const { return operand_; }
  void SetOperand(std::string text) { operand_ = std::move(text); }
  const std::string& GetComment() const { return comment_; }
  void SetComment(std::string text) { comment_ = std::move(text); }
  int number = -1;
  uint32_t transient = 0;
  WatchItem* monitor = nullptr;  // owned by the window's monitor list
  Rect rect, commentRect;        // the operand and comment of the last drawing

  bool Read(ReadContext& ctx);
  bool Write(WriteContext& ctx) const;
  // The letters of the letter-code text for the coil's flags.
  std::string_view Letters() const;

 private:
  uint32_t flags_ = 0;
  std::string operand_;
  std::string comment_;
};

class CoilList {
 public:
  CoilList() = default;
  CoilList(const CoilList& other);
  CoilList& operator=(const CoilList& other);
  CoilList(CoilList&&) = default;
  CoilList& operator=(CoilList&&) = default;
  size_t Size() const { return coils_.size(); }
  Coil* At(size_t i) const { return i < coils_.size() ? coils_[i].get() : nullptr; }
  Coil& Add(std::unique_ptr<Coil> coil);
  Coil& Add(std::string operand) { return Add(std::make_unique<Coil>(std::move(operand))); }
  // Inserts before index i (appends when i is past the end).
  Coil& Insert(size_t i, std::unique_ptr<Coil> coil);
  // Takes the record at i out of the list; none when there is none.
  std::unique_ptr<Coil> Take(size_t i);
  void Clear() { coils_.clear(); }
  bool Read(ReadContext& ctx);
  bool Write(WriteContext& ctx) const;
  void Number(int& counter);
  bool UsesOperand(const SearchRequest& request) const;
  // Every coil that is no jump or return gets a monitor item: a word item when its operand's
  // absolute form has "W" as second character, else a bit item.
  void RegisterMonitor(WatchList& list, const Host& host);

 private:
  std::vector<std::unique_ptr<Coil>> coils_;
};

class Element {
 public:
  Element() = default;
  Element(const Element& other) : negated_(other.negated_) {}
  Element& operator=(const Element&) = delete;
  virtual ~Element() = default;

  virtual int Kind() const = 0;
  // The element's data after its kind byte; false on a short or damaged read.
  virtual bool Read(ReadContext& ctx);
  // The kind byte (with the last-in-list bit) and the data.
  virtual bool Write(WriteContext& ctx, bool last) const;
  virtual std::unique_ptr<Element> Clone() const = 0;
  virtual void EmitText(TextSink& sink) const {}
  virtual bool IsOperand() const { return false; }
  virtual bool IsBox() const { return false; }
  virtual bool IsContact() const { return false; }
  virtual bool IsAssign() const { return false; }
  virtual bool HasContent() const { return true; }
  virtual void Normalize() {}
  virtual void SetOwner(intptr_t owner) { owner_ = owner; }
  virtual void SetStandalone(bool on) {}
  virtual bool IsStandalone() const { return false; }
  virtual void Number(int& counter) { number = counter++; }
  virtual const std::string* GetName() const { return nullptr; }
  // Re-resolves the boxes in and below the element against the host's POU descriptions.
  virtual bool Refresh(const Host& host) { return true; }
  // Creates the element's monitor items for online display in the window's list.
  virtual void RegisterMonitor(WatchList& list, const Host& host) {}
  // Whether the element's operand texts match the request.
  virtual bool UsesOperand(const SearchRequest& request) const { return false; }

  bool IsNegated() const { return negated_ != 0; }
  void SetNegated(bool on) { negated_ = on ? 1 : 0; }
  intptr_t Owner() const { return owner_; }
  uint32_t marks = 0;
  int number = -1;

 protected:
  bool WriteKind(WriteContext& ctx, bool last) const;
  // Old files (version 0 and lower) carry a 16-bit negation flag that overrides the kind byte.
  bool ReadOldNegation(ReadContext& ctx);

 private:
  int16_t negated_ = 0;
  intptr_t owner_ = -1;
};

using ElementPtr = std::unique_ptr<Element>;
using ElementList = std::vector<ElementPtr>;  // a slot may hold no element

// The factory: a new element for a kind byte, or none. For a box of code 4 in a file of
// version 27 or older it peeks at the box's name to tell an operator box from a function box.
ElementPtr LDReadElement(uint8_t kindByte, ReadContext* ctx);
bool LDWriteKind(WriteContext& ctx, int kind, bool negated, bool last);
// One element record in a single position (none is the byte 0x00).
bool ReadSingleElement(ReadContext& ctx, ElementPtr& out);
bool WriteSingleElement(WriteContext& ctx, const Element* e);
bool ReadElementList(ReadContext& ctx, ElementList& out);
bool WriteElementList(WriteContext& ctx, const ElementList& list);
ElementList CloneList(const ElementList& list);

class Operand : public Element {
 public:
  explicit Operand(std::string text = {}) : text_(std::move(text)) {}
  int Kind() const override { return kKindOperand; }
  bool Read(ReadContext& ctx) override;
  bool Write(WriteContext& ctx, bool last) const override;
  ElementPtr Clone() const override { return std::make_unique<Operand>(*this); }
  bool UsesOperand(const SearchRequest& request) const override;
  void EmitText(TextSink& sink) const override;
  bool IsOperand() const override { return true; }
  bool HasContent() const override { return false; }
  const std::string& Text() const { return text_; }
  void SetText(std::string t) { text_ = std::move(t); }
  void RegisterMonitor(WatchList& list, const Host& host) override;
  Rect rect;  // the text box of the last drawing
  WatchItem* monitor = nullptr;  // owned by the window's monitor list

 private:
  std::string text_;
};

class Box : public Element {
 public:
  explicit Box(std::string name = {}, bool moduleCall = false)
      : name_(std::move(name)), moduleCall_(moduleCall) {}
  Box(const Box& other);
  int Kind() const override;
  bool Read(ReadContext& ctx) override;
  bool Write(WriteContext& ctx, bool last) const override;
  ElementPtr Clone() const override { return std::make_unique<Box>(*this); }
  bool UsesOperand(const SearchRequest& request) const override;
  void EmitText(TextSink& sink) const override;
  bool IsBox() const override { return true; }
  bool HasContent() const override { return Kind() != kKindBox; }
  void Normalize() override;
  void SetOwner(intptr_t owner) override;
  void SetStandalone(bool on) override { standalone_ = on; }
  bool IsStandalone() const override { return standalone_; }
  const std::string* GetName() const override { return &name_; }
  bool Refresh(const Host& host) override;

  // Takes over a name and fits the box to it: an operator box gets its operator's number of
  // pins, a box with a POU description one pin per input and, as a function block, one output
  // record per output after the first. 2 when pins or records changed, else 1.
  int ApplyText(std::string name, const Host& host);
  // Fits the box to its changed description: pins and output records follow their parameters
  // by name (old is the table they were fitted to); new inputs get "???", the others go.
  int UpdateDescription(const VarTable& old, const Host& host);
  // The parameters of the module description the pins are fitted to, as the ladder file keeps
  // them in a module call's reserved word: bit 16 set, bits 0-7 the inputs FU32-FU39, bits 8-15
  // the outputs. 0 for anything but a project module read from its description file.
  int32_t FittedParameters(const Host& host) const;
  // The POU description of the name, or none.
  const PouDescription* GetPou(const Host& host) const { return host.FindPou(name_); }
  // A function-block box shows and edits its instance above the frame, except when its
  // description is a program (compare boxes and module calls).
  bool ShowsInstance(const Host& host) const;
  bool IsCompare() const;
  bool IsTimerOrCounter(const Host& host) const;
  bool IsModuleCall() const { return moduleCall_; }
  const std::string& Name() const { return name_; }
  const std::string& Instance() const { return instance_; }
  void SetInstance(std::string t) { instance_ = std::move(t); }
  const std::string& Comment() const { return comment_; }
  void SetComment(std::string t) { comment_ = std::move(t); }
  ElementList& Pins() { return pins_; }
  const ElementList& Pins() const { return pins_; }
  CoilList& Outputs() { return outputs_; }
  const CoilList& Outputs() const { return outputs_; }
  // A compare box monitors its pins 0 to 2; other function blocks their output records.
  void RegisterMonitor(WatchList& list, const Host& host) override;
  Rect body;  // the frame of the last drawing, the name in its first row
  Rect commentRect;  // the comment area above a function block, of the last drawing
  WatchItem* monitors[3] = {};  // compare box: the items of pins 0 to 2

 private:
  bool ReadOld(ReadContext& ctx);
  std::string name_;
  std::string instance_;
  std::string comment_;
  ElementList pins_;
  CoilList outputs_;
  bool moduleCall_ = false;
  bool standalone_ = false;
};

class Assign : public Element {
 public:
  Assign() = default;
  Assign(const Assign& other);
  int Kind() const override { return kKindAssign; }
  bool Read(ReadContext& ctx) override;
  bool Write(WriteContext& ctx, bool last) const override;
  ElementPtr Clone() const override { return std::make_unique<Assign>(*this); }
  bool UsesOperand(const SearchRequest& request) const override;
  void RegisterMonitor(WatchList& list, const Host& host) override;
  void EmitText(TextSink& sink) const override;
  bool IsAssign() const override { return true; }
  void Normalize() override;
  bool Refresh(const Host& host) override;
  void SetOwner(intptr_t owner) override;
  ElementPtr inner;
  CoilList coils;
  Rect junction;  // of the last drawing
};

class Jump : public Element {
 public:
  Jump() = default;
  Jump(const Jump& other);
  int Kind() const override { return kKindJump; }
  bool Read(ReadContext& ctx) override;
  bool Write(WriteContext& ctx, bool last) const override;
  ElementPtr Clone() const override { return std::make_unique<Jump>(*this); }
  bool UsesOperand(const SearchRequest& request) const override;
  void RegisterMonitor(WatchList& list, const Host& host) override;
  bool Refresh(const Host& host) override;
  void SetOwner(intptr_t owner) override;
  std::string label;
  ElementPtr inner;
  Rect junction, labelRect;  // of the last drawing; the junction kept one unit right
};

class Return : public Element {
 public:
  Return() = default;
  Return(const Return& other);
  int Kind() const override { return kKindReturn; }
  bool Read(ReadContext& ctx) override;
  bool Write(WriteContext& ctx, bool last) const override;
  ElementPtr Clone() const override { return std::make_unique<Return>(*this); }
  bool UsesOperand(const SearchRequest& request) const override;
  void RegisterMonitor(WatchList& list, const Host& host) override;
  bool Refresh(const Host& host) override;
  void SetOwner(intptr_t owner) override;
  ElementPtr inner;
  Rect junction;  // of the last drawing, kept one unit right
};

class Rung : public Element {
 public:
  Rung() = default;
  Rung(const Rung& other);
  int Kind() const override { return kKindRung; }
  bool Read(ReadContext& ctx) override;
  bool Write(WriteContext& ctx, bool last) const override;
  ElementPtr Clone() const override { return std::make_unique<Rung>(*this); }
  bool UsesOperand(const SearchRequest& request) const override;
  void RegisterMonitor(WatchList& list, const Host& host) override;
  void EmitText(TextSink& sink) const override;
  bool HasContent() const override;
  void Normalize() override;
  bool Refresh(const Host& host) override;
  void SetOwner(intptr_t owner) override;
  ElementPtr input;     // the contacts, or none
  ElementList further;  // assignments and boxes after the input tree
  CoilList coils;
  Rect body;               // of the last drawing: the square left of the coil bus
  bool overlong = false;   // wider than the line at the last measure
  int coilColumn = 0;      // pixels, from the last measure
};

class Group : public Element {
 public:
  Group() = default;
  Group(const Group& other) : Element(other), children(CloneList(other.children)) {}
  bool Read(ReadContext& ctx) override;
  bool Write(WriteContext& ctx, bool last) const override;
  void EmitText(TextSink& sink) const override;
  bool UsesOperand(const SearchRequest& request) const override;
  void RegisterMonitor(WatchList& list, const Host& host) override;
  bool HasContent() const override { return false; }
  void Normalize() override;
  bool Refresh(const Host& host) override;
  void SetOwner(intptr_t owner) override;
  ElementList children;

 protected:
  virtual std::string_view Connector() const = 0;
};

class Serial : public Group {
 public:
  int Kind() const override { return kKindSerial; }
  ElementPtr Clone() const override { return std::make_unique<Serial>(*this); }

 protected:
  std::string_view Connector() const override { return "u"; }
};

class Parallel : public Group {
 public:
  int Kind() const override { return kKindParallel; }
  ElementPtr Clone() const override { return std::make_unique<Parallel>(*this); }

 protected:
  std::string_view Connector() const override { return "o"; }
};

class Contact : public Element {
 public:
  explicit Contact(std::string operand = {}) : operand_(std::move(operand)) {}
  int Kind() const override { return kKindContact; }
  bool Read(ReadContext& ctx) override;
  bool Write(WriteContext& ctx, bool last) const override;
  ElementPtr Clone() const override { return std::make_unique<Contact>(*this); }
  bool UsesOperand(const SearchRequest& request) const override;
  void RegisterMonitor(WatchList& list, const Host& host) override;
  void EmitText(TextSink& sink) const override;
  bool IsContact() const override { return true; }
  bool HasContent() const override { return false; }
  const std::string& Operand() const { return operand_; }
  void SetOperand(std::string t) { operand_ = std::move(t); }
  const std::string& Comment() const { return comment_; }
  void SetComment(std::string t) { comment_ = std::move(t); }
  WatchItem* monitor = nullptr;  // owned by the window's monitor list
  Rect body, commentRect;        // of the last drawing

 private:
  std::string operand_;
  std::string comment_;
};

}  // namespace ladder
