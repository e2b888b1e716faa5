// A view whose changes go to their file as they are made. A change the file did not take (the
// view said so then) stays in the view as unsaved: its window shows the modified mark, Save
// writes it again and closing the window or the project asks, as for any unsaved document.
#pragma once

namespace platui {

class UnsavedChanges {
 public:
  virtual ~UnsavedChanges() = default;
  virtual bool HasUnsavedChanges() const = 0;
  // Writes them again; false, said to the user, when the file still does not take them.
  virtual bool SaveChanges() = 0;
  // No on the close question: the view lets them go.
  virtual void DropChanges() {}
};

}  // namespace platui
