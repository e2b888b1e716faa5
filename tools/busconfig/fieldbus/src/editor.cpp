/*
 * Keeps the editing state for one participant record. Begin loads the record's values as texts and
 * keeps a second copy of them; ChooseType, Step and Enter then change the texts, the focus and the
 * hint while the user works. Ok checks the texts, writes the record to the configuration and sets
 * changed by comparing with the copies. Begin has to come first, because Ok relies on the starting
 * number it stores.
 */
#include "fieldbus/editor.h"

#include <optional>

namespace fieldbus {

namespace {

// Digits only, at most two of them as the edits take; nullopt otherwise.
std::optional<int> Integer(const std::string& text) {
  // Nine digits at most keep v within an int: 999999999 still fits, while ten digits could
  // overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

bool ParticipantEditor::Begin(int numberIn, std::string_view modeKey) {
  caption = messages_.texts.TextOf(modeKey);
  start_ = numberIn;
  number = Configuration::NumberText(numberIn);
  // The range test comes first so that Code is not asked about a number outside the table. A code
  // of 0 marks a free number, which opens with empty counts.
  const bool present = numberIn >= 1 && numberIn < kNumbers && config_.Code(numberIn) != 0;
  ew = present ? config_.EwText(numberIn) : "";
  aw = present ? config_.AwText(numberIn) : "";
  comment = numberIn >= 1 && numberIn < kNumbers ? config_.comments[static_cast<std::size_t>(numberIn)] : "";
  initNumber_ = number;
  initEw_ = ew;
  initAw_ = aw;
  initComment_ = comment;
  if (config_.types.empty()) {
    messages_.Show("Problem", "NoTypesAvailable", busconfig::kMbStop);
    return false;
  }
  typeNames.clear();
  for (const auto& t : config_.types) typeNames.push_back(t.name);
  type.clear();
  countsEnabled = false;
  if (present) {
    // A record whose code is missing from the type list leaves type empty, so Ok will ask for a
    // selection before it writes.
    if (const TypeEntry* t = config_.FindType(config_.Code(numberIn))) {
      type = t->name;
      countsEnabled = t->ewDefault == kPerParticipant;
    }
  }
  initType_ = type;
  changed = false;
  focus = Field::kNumber;
  dropDown = false;
  return true;
}

const TypeEntry* ParticipantEditor::TypeByName(const std::string& name) const {
  for (const auto& t : config_.types)
    if (t.name == name) return &t;
  return nullptr;
}

void ParticipantEditor::ChooseType(const std::string& name) {
  type = name;
  const TypeEntry* t = TypeByName(name);
  countsEnabled = t != nullptr && t->ewDefault == kPerParticipant;
  if (!countsEnabled) ew.clear(), aw.clear();
}

void ParticipantEditor::Step(std::string& text, int otherwise, int low, int high, bool up, Field field) {
  // Unreadable text counts as the given fallback and is then stepped: with fallback 1 and high 99,
  // an empty text goes up to 2. A value already above high stays there on up and falls by one on
  // down.
  int v = Integer(text).value_or(otherwise);
  if (up && v < high) ++v;
  if (!up && v > low) --v;
  text = Configuration::NumberText(v);
  focus = field;
}

std::string ParticipantEditor::CountOrEmpty(const std::string& text) const {
  const auto v = Integer(text);
  return v && *v <= kCountMax ? text : std::string();
}

void ParticipantEditor::Enter(Field field) {
  focus = field;
  switch (field) {
    case Field::kNumber: hint = messages_.texts.TextOf("Range1_99"); break;
    case Field::kTypeList: hint = messages_.texts.TextOf("SelectFromList"); break;
    case Field::kEw:
    case Field::kAw: hint = messages_.texts.TextOf("Range0_16"); break;
    case Field::kNone: hint.clear(); break;
  }
}

bool ParticipantEditor::Problem(std::string_view key, Field field) {
  // The result is false in every case, so Ok can report, move the focus and leave in one
  // statement.
  messages_.Show("Problem", key, busconfig::kMbStop);
  focus = field;
  return false;
}

bool ParticipantEditor::Ok() {
  if (type.empty()) {
    dropDown = true;
    return Problem("SelectaTyp", Field::kTypeList);
  }
  const auto n = Integer(number);
  if (!n || *n >= kNumbers) return Problem("WrongTN", Field::kNumber);
  if (*n == 0) return Problem("ZeroNotValid", Field::kNumber);
  // The record's own number is allowed. Opened as 5, it may stay 5 or move to a free 7, but not to
  // a 7 in use.
  if (*n != start_ && config_.Code(*n) != 0) return Problem("DuplicateTN", Field::kNumber);
  const TypeEntry* t = TypeByName(type);
  if (t == nullptr) return false;
  int e = t->ewDefault, a = t->awDefault;
  // The type's ewDefault alone decides for both counts: either both come from the edits or both
  // from the type.
  if (t->ewDefault == kPerParticipant) {
    const auto ev = Integer(ew);
    if (!ev || *ev > kCountMax) return Problem("WrongEW", Field::kEw);
    const auto av = Integer(aw);
    if (!av || *av > kCountMax) return Problem("WrongAW", Field::kAw);
    e = *ev;
    a = *av;
  }
  // Written before the old record goes, so that a refused write loses nothing.
  const std::string keep = comment.substr(0, kCommentMax);  // the edit takes no more
  const auto saved = config_.nominal;
  const auto savedComments = config_.comments;
  // Clearing the starting number first makes a changed number move the record: from 5 to 7, 5
  // becomes free. The two table copies bring everything back if the write is refused.
  config_.ClearParticipant(start_);
  if (!config_.WriteParticipant(*n, t->code, e, a, keep)) {
    config_.nominal = saved;
    config_.comments = savedComments;
    return false;
  }
  // Texts are compared, so an edit typed back to its first text does not count as a change.
  changed = number != initNumber_ || ew != initEw_ || aw != initAw_ || comment != initComment_ || type != initType_;
  return true;
}

}  // namespace fieldbus
