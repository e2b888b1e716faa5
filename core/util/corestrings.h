// The string resources of the core helpers.
#pragma once
#include <string>

namespace core::detail {

inline constexpr unsigned kStrCannotExecute = 5950;
inline constexpr unsigned kStrNoErrorDescriptions = 5951;
inline constexpr unsigned kStrLanguageWord = 6002;

// The text in the current language (registered on first use), English when no other is known.
std::string CoreString(unsigned id);

}  // namespace core::detail

#include <initializer_list>

namespace core::detail {

// Fills a resource text's %s, %d, %u and %ld in order with the given texts ("%%" is one "%"), so a
// translated text with other conversions cannot read beyond its arguments.
std::string FormatText(const std::string& format, std::initializer_list<std::string> args);

}  // namespace core::detail
