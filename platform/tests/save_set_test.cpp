/*
 * Checks that file writes, deletions, profile edits and replacements written as a stream are
 * committed together or leave the folder as it was. Each test fills a temporary folder, queues
 * changes in a SaveSet, calls Commit and compares the files with what was there before. After a
 * refusal plat::LastWriteFailure names the file that stopped the set. Holds placed with
 * plat::HoldFile live outside the set, so the tests release them themselves.
 */
#include "plat/save_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "plat/ini.h"
#include "tempdir.h"

namespace {

// Counts files and folders directly in dir, without going deeper. A temporary file left beside its
// target shows up as one entry too many.
std::size_t Entries(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Every file of a save or none. A file that may not be replaced or deleted (held, read-only, a
// folder) stops the set before its first write.
TEST(SaveSet, WritesAndRemovesAllOrNone) {
  TempDir dir;
  dir.write("A", "old a");
  dir.write("GONE", "x");
  plat::SaveSet save;
  save.Write(dir.file("A"), "new a");
  save.Write(dir.file("B"), "new b");
  save.Remove(dir.file("GONE"));
  save.Remove(dir.file("NEVER"));  // not there: what was wanted
  ASSERT_TRUE(save.Commit());
  EXPECT_EQ(dir.read("A"), "new a");
  EXPECT_EQ(dir.read("B"), "new b");
  EXPECT_FALSE(std::filesystem::exists(dir.file("GONE")));

  // On POSIX, renaming over a file or deleting it asks for write permission on the folder, not on
  // the file. Mode 0444 alone would therefore not stop a replacement, and the read-only rows pass
  // only if the set looks at the file itself.
  struct Refusal {
    const char* what;
    std::function<void(const std::string& file)> make;
    bool remove;  // the refused file is one the set deletes
    const char* reason;
  } const refusals[] = {
      {"a held file written", [](const std::string& f) { plat::HoldFile(f, "it was not read whole"); }, false,
       "it was not read whole"},
      {"a held file deleted", [](const std::string& f) { plat::HoldFile(f, "it was not read whole"); }, true,
       "it was not read whole"},
      {"a read-only file written", [](const std::string& f) { ::chmod(f.c_str(), 0444); }, false, ""},
      {"a read-only file deleted", [](const std::string& f) { ::chmod(f.c_str(), 0444); }, true, ""},
      {"a folder written",
       [](const std::string& f) {
         // The file has to go first, since a folder cannot be created under a name that is in use.
         std::filesystem::remove(f);
         std::filesystem::create_directory(f);
       },
       false, ""},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    TempDir d;
    d.write("A", "old a");
    d.write("C", "old c");
    // C becomes unwritable before the set is built, while A and B are queued ahead of it. A set
    // that wrote its files in turn without checking first would already have changed A on reaching
    // C.
    r.make(d.file("C"));
    plat::SaveSet s;
    s.Write(d.file("A"), "new a");
    s.Write(d.file("B"), "new b");
    if (r.remove) s.Remove(d.file("C"));
    else s.Write(d.file("C"), "new c");
    EXPECT_FALSE(s.Commit());
    EXPECT_EQ(plat::LastWriteFailure().path, d.file("C"));
    EXPECT_NE(plat::LastWriteFailure().err, 0);
    // For a held file the reason is the text given to HoldFile; for the other refusals it is
    // empty. The error number is non-zero in both cases.
    EXPECT_EQ(plat::LastWriteFailure().reason, r.reason);
    EXPECT_EQ(d.read("A"), "old a");
    // B did not exist before, so it must still be missing. That leaves A and C as the two entries
    // counted below.
    EXPECT_FALSE(std::filesystem::exists(d.file("B")));
    EXPECT_TRUE(std::filesystem::exists(d.file("C")));
    // Nothing of the set is left beside its targets.
    EXPECT_EQ(Entries(d.path()), 2u);
    // This runs for each row, also for those that held nothing, so releasing a file without a hold
    // has to be harmless.
    plat::ReleaseFile(d.file("C"));
    ::chmod(d.file("C").c_str(), 0644);
  }
}

// A profile file in a set: its new text is the file with the edits, its other lines as they
// were; one that may not be written stops the set before any file changes.
TEST(SaveSet, CarriesAProfileFileWithItsSectionsChanged) {
  TempDir dir;
  dir.write("P.INI", "[A]\r\nK=1\r\n; kept\r\n[IO]\r\nOLD=x\r\n[B]\r\nT=0\r\n");
  dir.write("IMG", "old image");
  plat::SaveSet save;
  save.Write(dir.file("IMG"), "new image");
  // The three edits show the forms an edit takes: a list of pairs replaces the whole IO section,
  // so OLD goes and NEW comes; a key with a value sets T in B to 5; a key without a value deletes
  // K from A.
  ASSERT_TRUE(save.WriteProfile(dir.file("P.INI"),
                                {{"IO", std::vector<std::pair<std::string, std::string>>{{"NEW", "y"}}, {}, {}},
                                 {"B", std::nullopt, "T", std::string("5")},
                                 {"A", std::nullopt, "K", std::nullopt}}));
  // Nothing is written before the commit.
  EXPECT_EQ(plat::GetProfileString(dir.file("P.INI"), "IO", "OLD"), "x");
  ASSERT_TRUE(save.Commit());
  EXPECT_EQ(dir.read("IMG"), "new image");
  EXPECT_EQ(plat::GetProfileString(dir.file("P.INI"), "IO", "OLD"), "");
  EXPECT_EQ(plat::GetProfileString(dir.file("P.INI"), "IO", "NEW"), "y");
  EXPECT_EQ(plat::GetProfileString(dir.file("P.INI"), "B", "T"), "5");
  // The default "gone" comes back because the key itself has been removed, not merely emptied.
  EXPECT_EQ(plat::GetProfileString(dir.file("P.INI"), "A", "K", "gone"), "gone");
  EXPECT_NE(dir.read("P.INI").find("; kept"), std::string::npos);

  // The first row gives its length, 5, because the text holds a NUL and a plain literal would end
  // at "[A]". The rows with line breaks matter because a value such as "5\r\n[X]" would turn into
  // a new section line once written.
  struct Refusal {
    const char* what;
    std::function<void(const TempDir&)> make;
    std::vector<plat::ProfileEdit> edits;
  } const refusals[] = {
      {"a profile file that holds no settings text", [](const TempDir& d) { d.write("P.INI", std::string("[A]\0\1", 5)); },
       {{"B", std::nullopt, "T", std::string("5")}}},
      {"a held profile file", [](const TempDir& d) { plat::HoldFile(d.file("P.INI"), "it was cut"); },
       {{"B", std::nullopt, "T", std::string("5")}}},
      {"a value with a line break", [](const TempDir&) {}, {{"B", std::nullopt, "T", std::string("5\r\n[X]")}}},
      {"a section line with a line break", [](const TempDir&) {},
       {{"IO", std::vector<std::pair<std::string, std::string>>{{"K", "a\nb"}}, {}, {}}}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    TempDir d;
    d.write("P.INI", "[B]\r\nT=0\r\n");
    d.write("IMG", "old image");
    r.make(d);
    // Read after make, because the first row replaces the profile's text; the comparison below
    // must be with that text.
    const std::string profileBefore = d.read("P.INI");
    plat::SaveSet s;
    s.Write(d.file("IMG"), "new image");
    EXPECT_FALSE(s.WriteProfile(d.file("P.INI"), r.edits));
    // The refusal stays with the set: although IMG was queued successfully, Commit fails too and
    // IMG keeps its old content.
    EXPECT_FALSE(s.Commit());
    EXPECT_EQ(plat::LastWriteFailure().path, d.file("P.INI"));
    EXPECT_EQ(d.read("IMG"), "old image");
    EXPECT_EQ(d.read("P.INI"), profileBefore);
    EXPECT_EQ(Entries(d.path()), 2u);
    plat::ReleaseFile(d.file("P.INI"));
  }
}

// A file written beside its target as a stream goes in with the set, or goes away with it.
TEST(SaveSet, AdoptsAFileWrittenBesideItsTarget) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "another file refused" : "all files may be written");
    TempDir d;
    d.write("RUN", "old run");
    d.write("BAT", "old bat");
    if (refused) ::chmod(d.file("BAT").c_str(), 0444);
    auto run = std::make_unique<plat::ReplacementFile>();
    ASSERT_TRUE(run->Open(d.file("RUN")));
    // The text goes into the replacement while RUN keeps its old content. Nothing here flushes or
    // closes the stream, so buffered text still has to be written out before the replacement takes
    // RUN's place.
    std::fputs("new run", run->Stream());
    plat::SaveSet s;
    // The set owns the replacement from here on, and run is empty after the move. The path is the
    // one given to Open.
    s.Adopt(d.file("RUN"), std::move(run));
    s.Write(d.file("BAT"), "new bat");
    EXPECT_EQ(s.Commit(), !refused);
    EXPECT_EQ(d.read("RUN"), refused ? "old run" : "new run");
    EXPECT_EQ(d.read("BAT"), refused ? "old bat" : "new bat");
    if (refused) {
      EXPECT_EQ(plat::LastWriteFailure().path, d.file("BAT"));
    }
    ::chmod(d.file("BAT").c_str(), 0644);
    // RUN and BAT are the only entries either way: the replacement has taken RUN's name or has
    // been deleted.
    EXPECT_EQ(Entries(d.path()), 2u);
  }
}

}  // namespace
