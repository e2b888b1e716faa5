// Test doubles: a prompter that records the boxes and answers from a queue, a scratch folder,
// and a link that plays a script of replies.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "busconfig/link.h"
#include "busconfig/services.h"

namespace bctest {

struct Box {
  std::string caption, text;
  int flags;
};

// The standard output of a shell command (the outside checkers: pdftotext, pdfinfo, python3).
std::string Shell(const std::string& command);
// The text's non-empty lines, each with its runs of blanks made one, so that a check of a
// printout's text does not depend on its columns.
std::vector<std::string> Words(const std::string& text);
// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

class Recorder : public busconfig::Prompter {
 public:
  int ShowBox(const std::string& caption, const std::string& text, int flags) override;
  void SetBusyCursor(bool busy) override { busy_ = busy; }
  bool Busy() const { return busy_; }
  std::vector<Box> boxes;
  std::deque<int> answers;  // the buttons pressed, in turn; OK when empty

 private:
  bool busy_ = false;
};

// A prompter for the damage rows: what was said apart from what was asked, each as "caption:
// text"; every question is answered alike.
struct SaidAndAsked : busconfig::Prompter {
  std::vector<std::string> said, asked;
  int answer = busconfig::kIdNo;
  int ShowBox(const std::string& caption, const std::string& text, int flags) override {
    const bool question = flags == busconfig::kMbYesNoQuestion || flags == busconfig::kMbYesNoCancelQuestion;
    (question ? asked : said).push_back(caption + ": " + text);
    return question ? answer : busconfig::kIdOk;
  }
};

// A "!7DLES" reply: a leading character, the 32 pairs ("FF" for an address not given), their sum.
std::string AsiSlaveList(const std::map<int, std::string>& slaves);

// A folder of its own under the test's temporary folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  std::string path_;
};

// Replies by command: each command text takes the next of its queued answers, the last one
// repeating; unknown commands answer status 0 and an empty text.
class ScriptedLink : public busconfig::Link {
 public:
  struct Answer {
    std::uint32_t status;
    std::string reply;
  };
  void On(const std::string& command, std::vector<Answer> answers) { script_[command] = std::move(answers); }
  bool Exists() const override { return exists_; }
  bool Connect(int loginMode) override {
    connects.push_back(loginMode);
    if (!exists_) exists_ = connectSucceeds;
    return exists_;
  }
  void Release() override { exists_ = false; }
  std::string LoginResultText() const override { return loginText; }
  std::uint32_t Command(std::string_view text, std::string& reply) override;

  bool connectSucceeds = true;
  std::string loginText = "TARVO XKJ V2.25";
  std::vector<std::string> sent;
  std::vector<int> connects;

 private:
  bool exists_ = false;
  std::map<std::string, std::vector<Answer>> script_;
  std::map<std::string, std::size_t> used_;
};

// What a model test of either configurator works with: a scratch project folder, boxes recorded,
// the texts it is given, and a scripted link.
struct Bench {
  ScratchDir dir;
  Recorder rec;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  ScriptedLink link;
};

}  // namespace bctest
