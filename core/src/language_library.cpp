/*
 * Loads a language library for this product version and, when that fails, reads the file again
 * only to learn why, so that the user hears of a read error.
 */
#include "core/language_library.h"

#include <plat/files.h>
#include <plat/resources.h>
#include <plat/text.h>

#include "core/services.h"
#include "core/util.h"
#include "core/version.h"

namespace core {

LanguageLibrary OpenLanguageLibrary(const std::string& path) {
  if (plat::LoadLanguageLibrary(path, ProductVersion())) return LanguageLibrary::kLoaded;
  // file-io: OpenLanguageLibrary
  const plat::FileContent c = plat::ReadFileContent(path);
  // A missing library, or one that reads well but was refused by the loader, ends here without a
  // message.
  if (!c.Unreadable()) return LanguageLibrary::kNone;
  App().messageBox(Format("'%s'\n\nThe language library cannot be read: %s.\nThe program starts with its built-in "
                          "texts; the language setting is kept.",
                          plat::PathText(path).c_str(), plat::SystemErrorText(c.err).c_str()),
                   kMbOk | kMbIconExclamation);
  return LanguageLibrary::kUnreadable;
}

}  // namespace core
