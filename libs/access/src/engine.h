// The channel record and the command road of the access library. One Engine per process in the
// library; tests make their own.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "access/kobalink.h"
#include "plat/messages.h"
#include "plat/serial.h"
#include "plat/sync.h"
#include "plat/udp.h"
#include "timer/delta_timer.h"

namespace kobalink {

// Bounds the fixed arrays of a command and of its echo alike. The login passes each text command
// as its own echo, so both arrays need the same room.
inline constexpr std::size_t kMaxCommand = 352;
inline constexpr std::size_t kReplyMax = 350;
// Number of commands that can wait while another one is in flight.
inline constexpr std::size_t kRingSize = 50;
// Sent alone, as a one-byte command without an echo. It opens each login attempt, before the
// controller's version is known.
inline constexpr unsigned char kProbe = 0x14;

// The defaults are what the exported library runs with, since it builds its Engine without
// arguments. Tests can pass shorter times or other ports.
struct EngineOptions {
  std::uint16_t commandPort = 992;
  std::uint16_t filePort = 69;
  std::uint32_t loginTimeoutMs = 5000;  // probe and every login command
  std::uint32_t tftpResendMs = 1000;
  // Counts passwords that were sent and not accepted. An entry turned down before sending costs no
  // try, and running out of tries does not fail the login: it goes on with the controller still
  // locked.
  std::uint32_t loginPasswordTries = 3;
};

class LoginDialog;
class TftpTransfer;

// What a login dialog's view does; the engine's login state machine drives it.
class LoginView {
 public:
  virtual ~LoginView() = default;
  virtual void SetField(int id, const std::string& text) = 0;  // 1022..1025
  virtual void EnableRetry(bool on) = 0;
  // Called with false when the login flags contain 2.
  virtual void ShowClose(bool on) = 0;
  // Modal password entry; nullopt for Cancel. 'retry' is true when the previous one was refused.
  virtual std::optional<std::string> AskPassword(const std::string& problem) = 0;
  virtual void Warn(const std::string& caption, const std::string& text) = 0;
  virtual void Beep() = 0;
  // Runs the modal loop until dialog.Ended(); returns the end code.
  virtual int RunModal(LoginDialog& dialog) = 0;
};
using LoginViewFactory = std::function<std::unique_ptr<LoginView>()>;

// Holds one link that its callers share: one request in flight, further commands waiting in a
// ring, and answers posted as messages to a window or a thread. The login uses the same queue as
// every other caller.
class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  // Needs a body where TftpTransfer is complete, because tftp_ is a unique_ptr to a type that is
  // only declared here.
  ~Engine();
  // A copy would share neither the reader thread nor the port, and a LoginDialog keeps a reference
  // to the one it was made with.
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Receivers compare the number of an incoming message with this value to recognise a reply, as
  // LoginDialog::OnMessage does.
  unsigned ReplyMessage() const { return replyMsg_; }

  int Connect(plat::HWND owner, const char* text);
  int Disconnect();
  int UsedCommPlatform();

  // The reply goes to a window or to a thread; the exports pass 0 for the one that is not used.
  // The cookie is the caller's own mark for the request.
  int Command(plat::HWND window, plat::ThreadId thread, std::uint32_t cookie, const char* command,
              std::uint32_t timeoutMs, const char* echo);
  // Lengths are explicit because binary data may contain zero bytes.
  int BinaryCommand(plat::HWND window, plat::ThreadId thread, std::uint32_t cookie, const unsigned char* data,
                    int length, std::uint32_t timeoutMs, const unsigned char* echo, int echoLength);
  int GetBinaryReceiveBuffer(unsigned char* dst, int* length, std::uint16_t* value);
  int GetActivityLEDState();

  // Login.
  void SetLoginViewFactory(LoginViewFactory f) { viewFactory_ = std::move(f); }
  // Blocks until the view's modal loop ends. Flag 1 closes the dialog on success, 2 hides its
  // close button, 4 suppresses the posted result; they combine, so 5 closes by itself and posts
  // nothing. Returns -1 if no login could be run.
  int StartLogin(plat::HWND window, plat::ThreadId thread, int flags);
  // Tells whether a login is running, not whether the link is open. The flag is atomic, so no lock
  // is taken.
  int IsActive() const { return loginActive_.load() ? 1 : 0; }
  int RemoteCIState();

  // Information of the last login.
  std::string LoginResult();
  std::string KernelVersionText(int* number);
  std::string Project();
  std::string RunFile();
  std::string Platform();
  long BuildDate();
  int PasswordUsed();
  int IsLockedByPassword();
  int MayUseBinaryFileCommands();
  int CanTransferFiles();
  int CanForceOperands();
  int CanDoBreakPoints();
  int IsInIOMode();

  int FileTransferStart(plat::ThreadId requester, const char* pcFile, const char* remoteFile, int toPc);
  int FileTransferCancel();

  // The serial line's rate as the library set it last (0 without a serial line).
  unsigned CurrentBaud();

 private:
  // The dialog works directly on the private login and remote fields, between Lock and Unlock.
  friend class LoginDialog;
  friend class TftpTransfer;
  // A waiting command with its own copy of the bytes. Only the first length and echoLength bytes
  // of the arrays count.
  struct Entry {
    plat::HWND window;
    plat::ThreadId thread;
    std::uint32_t cookie;
    std::uint32_t timeoutMs;
    std::uint16_t length;
    std::uint16_t echoLength;
    bool binary;
    std::array<unsigned char, kMaxCommand> bytes;
    std::array<unsigned char, kMaxCommand> echo;
  };
  enum Kind { kNone = 0, kSerial = 1, kUdp = 2 };

  // Lock and Unlock are paired by hand, so an early return between them must unlock first.
  void Lock() { lock_.Lock(); }
  void Unlock() { lock_.Unlock(); }

  int Open();
  bool OpenSerial();
  bool OpenUdp();
  void Close();
  void ClearRemoteInfo();
  void DiscardRequests();

  // A result other than 0 means that the command did not go out and no reply will come. A caller
  // that waits for replies must treat that as a failure at once.
  int QueueCommand(plat::HWND window, plat::ThreadId thread, std::uint32_t cookie, const unsigned char* bytes,
                   std::size_t length, std::uint32_t timeoutMs, const unsigned char* echo, std::size_t echoLength,
                   bool binary);
  void StartNextWaiting();
  // The login calls this with the lock held, to repeat a probe without going through the queue.
  bool SendCommand(const Entry& e);
  bool WriteSerial(const void* data, std::size_t size);
  void AssembleReply();
  bool AssembleProbe();
  void EndRequest();
  struct Requester {
    plat::HWND window;
    plat::ThreadId thread;
    std::uint32_t cookie;
  };
  Requester TakeRequester();
  // A receiver finds the flags in the high 16 bits of wParam and the atom of the text in the low
  // 16; LoginDialog::OnReply shows the unpacking.
  void PostReply(plat::HWND window, plat::ThreadId thread, std::uint32_t cookie, std::uint32_t flags,
                 std::string_view text);
  static void ReplyTimeoutThunk(std::uintptr_t value);
  std::uintptr_t TimerValue() const;
  void ReplyTimeout(std::uintptr_t seq);
  void OnSerialBytes(const unsigned char* data, std::size_t n);
  void OnDatagram(const plat::UdpEndpoint& from, std::string_view data);
  void SerialReader();
  void NextProbeBaud();
  void WipeRequest();

  EngineOptions opt_;
  plat::NamedMutex lock_;
  unsigned replyMsg_;
  unsigned slot_ = ~0u;
  DeltaTimerService timers_;
  CDeltaTimer replyTimer_;

  // Channel.
  plat::HWND owner_ = 0;
  std::string connection_;
  int kind_ = kNone;
  int users_ = 0;
  std::atomic<bool> active_{false};
  std::string portName_;
  // The rate the link should end up with. The login may reach the controller at another one, held
  // in currentBaud_, and then asks it to change.
  unsigned wantedBaud_ = 0;
  unsigned currentBaud_ = 0;
  plat::SerialPort port_;
  std::thread reader_;
  std::uint32_t controllerAddr_ = 0;
  plat::UdpSocket commandSocket_;
  plat::UdpEndpoint commandPeer_;
  bool socketReady_ = false;

  // Request in flight.
  plat::HWND reqWindow_ = 0;
  plat::ThreadId reqThread_ = 0;
  std::uint32_t reqCookie_ = 0;
  bool inFlight_ = false;
  std::uintptr_t reqSeq_ = 0;
  std::array<unsigned char, kMaxCommand> echo_{};
  std::size_t echoLength_ = 0;
  std::array<unsigned char, kReplyMax + 1> reply_{};
  std::size_t replyLength_ = 0;
  // 3 is the resting value; the login puts it back when it gives up a probe.
  int replyState_ = 3;
  unsigned char binaryKind_ = 0;
  std::array<unsigned char, 256> binaryData_{};
  int binaryLength_ = -1;
  std::uint16_t binaryValue_ = 0;
  int timeoutsInRow_ = 0;
  unsigned replies_ = 0;
  unsigned lastRepliesSeen_ = 0;
  int ledState_ = 0;

  // Waiting commands.
  std::array<Entry, kRingSize> ring_{};
  // Equal indexes can mean an empty or a full ring; the count tells them apart.
  std::size_t ringRead_ = 0, ringWrite_ = 0, ringCount_ = 0;

  // Probe alternation: a line break at the next alternation rate, or the probe byte.
  bool probeAlternate_ = false;
  unsigned alternationIndex_ = 0;

  // Login.
  LoginViewFactory viewFactory_;
  // StartLogin claims this with an atomic exchange, so of two simultaneous calls just one gets
  // through.
  std::atomic<bool> loginActive_{false};
  plat::HWND loginWindow_ = 0;
  plat::ThreadId loginThread_ = 0;
  int loginFlags_ = 0;
  plat::HWND dialogWindow_ = 0;
  // The step whose reply is awaited: 0 probe, 1 rate change, 2 first information query, 3
  // password, 4 information query after the password, 5 build date, 6 finished.
  int loginState_ = 0;
  int success_ = 0;
  // Timeouts of the probe within one attempt; the third ends the attempt.
  int probeTries_ = 0;
  // Failed attempts of the whole login; the fifth ends it.
  int loginAttempts_ = 0;

  // Remote information.
  std::string loginResult_;
  std::string platform_;
  std::string versionText_;
  // Major version times 256 plus the minor one in decimal: V2.30 gives 512 + 30 = 542.
  int versionNumber_ = 0;
  std::string project_;
  std::string runFile_;
  long buildDate_ = 0;
  bool passwordUsed_ = false;
  // Set as soon as the controller reports a password and cleared when one is accepted, so it can
  // be false while passwordUsed_ stays true.
  bool lockedByPassword_ = false;
  // The login only ever sets this; it does not clear it when a later answer would allow the
  // commands.
  bool noBinaryFileCommands_ = false;
  bool canForce_ = false;
  bool canBreakpoints_ = false;
  bool ioMode_ = false;

  std::unique_ptr<TftpTransfer> tftp_;
};

// Texts of the library (English or German by the platform's language).
std::string Text(unsigned id);

}  // namespace kobalink

namespace kobalink {
void SetGermanTexts(bool german);
}
