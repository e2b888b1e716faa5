/*
 * Searches networks in list order through label, comment and operands, answering 1 at the first
 * match, otherwise 0.
 */
#include "ladder/model.h"

namespace ladder {
int Model::Find(const SearchRequest& request) const {
  for (int i = 0; i < list_->GetSize(); ++i) {
    const Network* n = list_->GetAt(i);
    if (LDMatchText(n->label, request) || LDMatchText(n->comment, request) ||
        (n->root && n->root->UsesOperand(request)))
      return 1;
  }
  return 0;
}

}  // namespace ladder
