// Where the build side's lines go: by default posted to the message window, so that the make
// thread and the user-interface thread take the same road. Tests install a collector.
#pragma once
#include <functional>
#include <string_view>

namespace make {

using OutputSink = std::function<void(std::string_view text, bool bold)>;
// The make's lines go to this sink instead. An empty sink restores the
// default (posting to the message window).
void SetOutputSinkForTesting(OutputSink sink);
void Print(std::string_view text, bool bold = false);
void PrintF(bool bold, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace make
