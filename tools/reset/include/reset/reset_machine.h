// The reset tool's state machine: breaks into the controller's boot monitor during a power
// cycle, lets it reorganise the flash file system and reboots it. One Tick per timer event; the
// line and the clock stay outside, so tests step it without time.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace reset {

enum class Language { English, German };

// The controller types of the target list, in list order.
inline constexpr std::array<const char*, 5> kTargets = {"QXW Compact", "QXW Standard", "QXW QJV", "TQ0y", "Unknown"};
constexpr int kTargetQjv = 2;

struct Texts {
  const char* progressCaption;  // target text, port number
  const char* portOpened;       // port number
  const char* monitorReached;
  const char* reorganised;
  const char* failed;
  const char* done;
  const char* noRestart;
  const char* cancel;
  const char* ok;
};
const Texts& TextsFor(Language lang);

// [PREFERENCES] LANGUAGE of ZVK.INI (any case) in dir: exactly "D" is German.
Language LanguageFromSettings(const std::string& dir);

struct CommandLine {
  int port = 1;
  bool portGiven = false;
  int target = 0;  // index into kTargets
};
// args without the program name: [port] [target].
CommandLine ParseCommandLine(const std::vector<std::string>& args);
// The port box: "COM" (upper case) and a number, or a bare number; 0 when it is none.
int ParsePortBox(std::string_view text);
unsigned BaudFor(int target);

// The serial line as the machine sees it.
class Line {
 public:
  virtual ~Line() = default;
  virtual bool Open(int port, unsigned baud, std::string& error) = 0;
  virtual void Close() = 0;
  // What has arrived, without waiting; up to max bytes.
  virtual std::string Read(std::size_t max) = 0;
  virtual void Write(std::string_view bytes) = 0;
};

class ResetMachine {
 public:
  ResetMachine(Line& line, Language lang);

  // The target and port lists: both close the port and start over.
  void SelectTarget(int index);
  void SelectPort(int port);

  // One step; afterwards Interval() is the time until the next.
  void Tick();

  int State() const { return state_; }
  int Counter() const { return counter_; }
  int Port() const { return port_; }
  unsigned Baud() const { return baud_; }
  const std::string& TargetTextForTesting() const { return targetText_; }
  unsigned Interval() const { return intervalMs_; }
  const std::string& InfoText() const { return info_; }
  const std::string& StatusText() const { return status_; }
  // The button is an OK button once the controller was reset.
  bool Succeeded() const { return succeeded_; }
  // The receive log as it stands, and the lines the "Comm Log" shows.
  std::string_view ReceiveLog() const { return std::string_view(log_.data(), logLength_); }
  const std::vector<std::string>& CommLog() const { return commLog_; }
  void ClearCommLog() { commLog_.clear(); }

  // After the reboot the banner is polled this many times (100 ms apart) before the tool gives up.
  static constexpr int kRestartPolls = 150;

 private:
  void Send(std::string_view bytes) { line_.Write(bytes); }
  void EmptyLog() { logLength_ = 0; }
  bool LogHas(std::string_view text) const;
  void Receive();

  Line& line_;
  Language lang_;
  const Texts& texts_;
  int state_ = 0;
  int counter_ = 0;
  int port_ = 1;
  unsigned baud_ = 9600;
  std::string targetText_ = kTargets[0];
  unsigned intervalMs_ = 50;
  std::string info_, status_;
  bool succeeded_ = false;
  std::array<char, 1024> log_{};
  std::size_t logLength_ = 0;
  std::vector<std::string> commLog_;
};

}  // namespace reset
