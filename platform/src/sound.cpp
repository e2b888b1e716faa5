/*
 * Plays wave files and beeps through callbacks that the program can install, falling back to an
 * external player and the terminal bell. The installed sink is shared state guarded by g_lock.
 * Callers copy the callback under the lock and run it after release, so a callback may itself call
 * SetSoundSink without deadlock.
 */
#include "plat/sound.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "plat/process.h"

namespace plat {
namespace {

std::mutex g_lock;
SoundSink g_sink;

// The first wave player installed; found once, so a machine without one costs nothing per sound.
const std::string& WavePlayer() {
  static const std::string player = [] {
    for (const char* p : {"/usr/bin/aplay", "/usr/bin/paplay", "/usr/bin/pw-play", "/bin/aplay"}) {
      if (access(p, X_OK) == 0) return std::string(p);
    }
    return std::string();
  }();
  return player;
}

// Starts the player without waiting for it; with no player installed the sound is silently
// dropped.
void DefaultPlay(const std::string& path) {
  const std::string& player = WavePlayer();
  if (player.empty()) return;
  std::vector<std::string> argv{player};
  if (player.ends_with("aplay")) argv.push_back("-q");
  argv.push_back("--");
  argv.push_back(path);
  ProcessResult r = RunProcess(argv, false);
  if (r.started) ReleaseProcess(r);
}

// The bell is written only to a terminal, so redirected error output gets no stray control byte.
void DefaultBeep(Beep) {
  if (isatty(STDERR_FILENO)) {
    const char bell = '\a';
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, &bell, 1);
  }
}

}  // namespace

// True means the path named a regular file, not that a sound was heard.
bool PlaySoundFileAsync(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::function<void(const std::string&)> play;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    play = g_sink.play;
  }
  if (play) play(path);
  else DefaultPlay(path);
  return true;
}

void MessageBeep(Beep kind) {
  std::function<void(Beep)> beep;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    beep = g_sink.beep;
  }
  if (beep) beep(kind);
  else DefaultBeep(kind);
}

SoundSink SetSoundSink(SoundSink sink) {
  std::lock_guard<std::mutex> hold(g_lock);
  SoundSink old = std::move(g_sink);
  g_sink = std::move(sink);
  return old;
}

}  // namespace plat
