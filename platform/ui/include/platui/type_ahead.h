// Keys typed ahead of a box. The toolkit drops every key that reaches a window blocked by a
// modal box, so a user typing in a run lost what he typed between the moment an editor decided
// to ask something and the moment the box had the keyboard. Inside a TypeAheadScope (an editor
// opens one around work that may ask) a box run through ExecBox blocks no window for the
// toolkit; the scope keeps input from the other windows itself: keys that reach the editor's
// window are held and handed to the editor, in the order typed, once the work is done; other
// input to the windows behind the box is refused, as a modal box refuses it.
#pragma once

class QDialog;
class QWidget;

namespace platui {

class TypeAheadScope {
 public:
  // keysTo: the editor the held keys go to (the outermost scope's editor when scopes nest).
  explicit TypeAheadScope(QWidget* keysTo);
  ~TypeAheadScope();
  TypeAheadScope(const TypeAheadScope&) = delete;
  TypeAheadScope& operator=(const TypeAheadScope&) = delete;
};

// Runs a dialog as a modal box and returns its result; inside a type-ahead scope the keys typed
// behind it are kept as the scope says.
int ExecBox(QDialog& box);

// Keys held for an editor and not yet handed on.
// Keys typed ahead and not yet delivered.
bool TypeAheadPendingForTesting();

// The box the user has to answer now: the modal one, or the innermost one ExecBox runs inside a
// type-ahead scope (the toolkit does not count that one as modal); none when there is neither.
QWidget* ActiveBoxForTesting();

}  // namespace platui
