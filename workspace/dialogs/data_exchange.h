// The framework's checks of dialog fields when their values are taken over: a number in its
// range and a text within its length, each with the framework's own message.
#pragma once
#include <cstddef>
#include <string>

namespace ws {

// "Please enter an integer." or "Please enter an integer between %1 and %2."; false (with the
// message) when text is no integer in [lo, hi]. Blanks around the number are allowed.
bool ExchangeInt(const std::string& text, int lo, int hi, int& out);
// "Please enter no more than %1 characters."
bool ExchangeMaxChars(const std::string& text, std::size_t max);

}  // namespace ws
