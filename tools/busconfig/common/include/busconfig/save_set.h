// The configurators' saves go through the platform's save set; this is their box when one fails.
#pragma once
#include <string_view>

#include <plat/save_set.h>

#include "busconfig/services.h"

namespace busconfig {

// The key's text in an error box after a save set that failed: the file and the reason, and that
// none of the save's files changed.
void SaveErrorBox(const Messages& messages, std::string_view textKey);

}  // namespace busconfig
