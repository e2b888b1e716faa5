/*
 * Drives a ProgressModel through a one-command UploadSequence and checks what the dialog would
 * show and return. The model is the sequence's output, and is also updated from the sequence after
 * the start and after each reply. Results run from 0 for still open to 1 for finished and 2 for
 * cancelled.
 */
#include "remoteio/progress.h"

#include <map>

#include "remoteio/upload.h"
#include "rio_fixture.h"

namespace {

using namespace rio;

// Accepts every command by returning 0 and keeps its text; the test then decides how it is
// answered.
struct FakePort : CommandPort {
  std::vector<std::string> sent;
  int Command(int, const std::string& command) override {
    sent.push_back(command);
    return 0;
  }
};

// Reads of one command: the error text "QF5", or the system diagnosis "DS".
class ProgressTest : public riotest::CatalogFixture {
 protected:
  std::map<unsigned, std::string> atoms;
  // Passes the current state back as the cookie, so the reply fits the command being waited for.
  // Update must come after OnReply, or the model would show the step before.
  unsigned Reply(CommandSequence& seq, ProgressModel& model, std::uintptr_t wParam) {
    unsigned atom = seq.OnReply(wParam, seq.State(), [this](unsigned a) { return atoms[a]; });
    model.Update(seq);
    return atom;
  }
  // A single flag bit makes a single command: bit 15 sends "QF" with the error number, bit 5 sends
  // "DS". The fields must be set before Start.
  void Start(UploadSequence& up, ProgressModel& model, int bit = 15) {
    up.flags = 1u << bit;
    up.slot = -1;
    up.errorNumber = 5;
    up.Start();
    model.Update(up);
  }
};

TEST_F(ProgressTest, SuccessEnablesOkOrCloses) {
  struct Case {
    ProgressModel::Kind kind;
    bool closeWhenDone;
    bool okVisible;
    int result;
    std::string cancelText;
  };
  // Only an upload that does not close by itself shows OK; in the other two cases Cancel turns
  // into "Close".
  const Case cases[] = {
      {ProgressModel::Kind::Upload, false, true, 0, "Cancel"},
      {ProgressModel::Kind::Upload, true, false, 1, "Close"},
      {ProgressModel::Kind::Download, false, false, 0, "Close"},
  };
  atoms[3] = "=Kurzschluss";
  for (const Case& c : cases) {
    FakePort port;
    ProgressModel model(c.kind, c.closeWhenDone);
    UploadSequence up(port, model);
    Start(up, model);
    EXPECT_EQ(model.Title(), c.kind == ProgressModel::Kind::Upload ? "Upload" : "Download");
    EXPECT_EQ(model.OkVisible(), c.okVisible);
    EXPECT_FALSE(model.OkEnabled());
    EXPECT_EQ(model.CancelText(), "Cancel");
    ASSERT_EQ(port.sent, std::vector<std::string>{"QF5"});
    EXPECT_EQ(Reply(up, model, 3), 3u);
    EXPECT_TRUE(up.Done());
    EXPECT_TRUE(model.OkEnabled());
    EXPECT_EQ(model.Result(), c.result);
    EXPECT_EQ(model.CancelText(), c.cancelText);
    EXPECT_FALSE(model.CopyVisible());
    model.OnOK();
    EXPECT_EQ(model.Result(), 1);
  }
}

TEST_F(ProgressTest, FailureStaysOpenWithCopyAndClose) {
  FakePort port;
  ProgressModel model(ProgressModel::Kind::Upload, true);
  UploadSequence up(port, model);
  Start(up, model, 5);
  // The first three timeouts each send "DS" again, and the fourth ends the sequence, which makes
  // four commands in all.
  for (int i = 0; i < 4; ++i) Reply(up, model, 0x20000);
  EXPECT_TRUE(up.Failed());
  EXPECT_EQ(port.sent, std::vector<std::string>(4, "DS"));
  EXPECT_EQ(model.StatusText(), "Command 'DS' failed.");
  EXPECT_EQ(model.Result(), 0);
  EXPECT_FALSE(model.ProgressVisible());
  EXPECT_TRUE(model.CopyVisible());
  EXPECT_EQ(model.CancelText(), "Close");
  model.OnOK();
  EXPECT_EQ(model.Result(), 0);  // OK never came up
  const std::string text = model.LogText();
  EXPECT_EQ(model.LogLines().back(), "<-- timeout.");
  EXPECT_EQ(text.substr(text.size() - 14), "<-- timeout.\r\n");
  std::size_t lines = 0;
  // Each log line ends in its own line break, the last one included, so breaks and lines must be
  // equal in number.
  for (std::size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, model.LogLines().size());
  model.OnCancel(up);
  EXPECT_EQ(model.Result(), 2);
}

TEST_F(ProgressTest, CancelEndsWithTwo) {
  FakePort port;
  ProgressModel model(ProgressModel::Kind::Download, false);
  UploadSequence up(port, model);
  Start(up, model);
  // No Update follows, so OnCancel alone has to stop the sequence and set the result.
  model.OnCancel(up);
  EXPECT_TRUE(up.Cancelled());
  EXPECT_EQ(model.Result(), 2);
  EXPECT_EQ(model.StatusText(), "Aborted.");
  EXPECT_EQ(model.LogLines().back(), "<-- aborted.");
  // A late reply changes nothing.
  atoms[4] = "=x";
  Reply(up, model, 4);
  EXPECT_EQ(model.Result(), 2);
}

}  // namespace
