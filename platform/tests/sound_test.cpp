/*
 * Swaps the process-wide sound sink for one that records, then compares which wave files and beeps
 * the plat calls handed over. A Recorder installs its two callbacks when built and puts back the
 * sink it found when destroyed. Recorders therefore have to end in the reverse order of their
 * creation, which nested scopes give.
 */
#include "plat/sound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "tempdir.h"

namespace {

// The callbacks hold this, so the object must stay where it was built until its destructor has
// run.
struct Recorder {
  std::vector<std::string> played;
  std::vector<plat::Beep> beeps;
  plat::SoundSink old;
  Recorder() {
    old = plat::SetSoundSink({[this](const std::string& p) { played.push_back(p); },
                              [this](plat::Beep b) { beeps.push_back(b); }});
  }
  ~Recorder() { plat::SetSoundSink(std::move(old)); }
};

TEST(Sound, WaveFilePlaysOnlyWhenItExists) {
  TempDir dir;
  dir.write("make.wav", "RIFF");
  Recorder rec;
  EXPECT_TRUE(plat::PlaySoundFileAsync(dir.file("make.wav")));
  EXPECT_FALSE(plat::PlaySoundFileAsync(dir.file("build.wav")));
  EXPECT_FALSE(plat::PlaySoundFileAsync(""));
  EXPECT_FALSE(plat::PlaySoundFileAsync(dir.path()));  // a folder is no sound
  ASSERT_EQ(rec.played.size(), 1u);
  EXPECT_EQ(rec.played[0], dir.file("make.wav"));
}

TEST(Sound, RelativeNamesComeFromTheCurrentFolder) {
  TempDir dir;
  dir.write("download.wav", "RIFF");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  Recorder rec;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  bool played = plat::PlaySoundFileAsync("download.wav");
  // Back before the result is checked, so a failed check cannot leave the process in a folder that
  // TempDir removes.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(played);
  EXPECT_FALSE(plat::PlaySoundFileAsync("download.wav"));  // not in this folder
  EXPECT_EQ(rec.played.size(), 1u);
}

TEST(Sound, BeepsReachTheSinkAndTheOldSinkComesBack) {
  {
    Recorder outer;
    {
      Recorder inner;
      plat::ErrorBeep();
      plat::MessageBeep(plat::Beep::kAsterisk);
      EXPECT_EQ(inner.beeps, (std::vector<plat::Beep>{plat::Beep::kCriticalStop, plat::Beep::kAsterisk}));
    }
    // The inner sink is gone here, so this beep lands in outer, which saw neither of the two
    // before.
    plat::MessageBeep(plat::Beep::kExclamation);
    EXPECT_EQ(outer.beeps, (std::vector<plat::Beep>{plat::Beep::kExclamation}));
  }
}

}  // namespace
