// Sounds: wave files played without waiting, and the system beeps.
#pragma once
#include <functional>
#include <string>

namespace plat {

enum class Beep { kDefault, kCriticalStop, kAsterisk, kExclamation, kQuestion };

// Plays the wave file at path (relative names from the current folder) and returns at once.
// false, and nothing played, when the file does not exist: there is no default sound.
bool PlaySoundFileAsync(const std::string& path);

void MessageBeep(Beep kind);
// The error sound: the critical-stop beep.
inline void ErrorBeep() { MessageBeep(Beep::kCriticalStop); }

// Where sounds go. The default plays wave files through the first wave player found on the
// machine and rings the terminal bell for beeps; the UI layer routes beeps to the toolkit and
// tests record both. An empty function keeps the default for that half.
struct SoundSink {
  std::function<void(const std::string& path)> play;
  std::function<void(Beep kind)> beep;
};
// Returns the sink that was installed before.
SoundSink SetSoundSink(SoundSink sink);

}  // namespace plat
