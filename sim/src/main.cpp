// zvksim: the simulated controller as a program.
//
//   zvksim [--udp ADDR] [--pty | --serial DEVICE] [--drives DIR] [options]
//
// Prints "PTY <slave path>" when it made a pty and "READY" once it serves, then runs until
// SIGINT or SIGTERM. The password comes from --password-file or the environment variable
// ZVKSIM_PASSWORD, never from the command line, where every user of the machine could read it.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "plat/files.h"
#include "plat/text.h"
#include "sim/commands.h"
#include "sim/controller.h"

namespace {

// The type a signal handler may write while the main loop reads it.
volatile std::sig_atomic_t g_stop = 0;
// Sets a flag and nothing more, because locks and condition variables must not be used in a signal
// handler. The main loop looks at the flag between pauses of 100 ms and does the stopping itself.
void OnSignal(int) { g_stop = 1; }

// The defaults named here are plain text, so a changed default in the options has to be repeated
// by hand.
const char* const kUsage =
    "usage: zvksim [--udp ADDR] [--pty | --serial DEVICE] [--drives DIR] [options]\n"
    "  --udp ADDR          serve the command interpreter on ADDR:992 and TFTP on ADDR:69\n"
    "  --ci-port N         command port (default 992)\n"
    "  --tftp-port N       TFTP port (default 69; 0: none)\n"
    "  --tftp-new-port     answer each transfer from a port of its own\n"
    "  --pty               make a pseudo-terminal and print its slave path\n"
    "  --serial DEVICE     serve a serial device\n"
    "  --baud N            line rate after power-on (default 9600)\n"
    "  --no-pace           serial: do not pace bytes at the line rate\n"
    "  --no-crlf           serial: reply text directly after the echo\n"
    "  --drives DIR        folder holding the drives A to D (default ./drives)\n"
    "  --password-file F   the controller password is the first line of F\n"
    "  --ext KEY[=VALUE]   option of a service beside the interpreter (--ext search: answer\n"
    "                      network searches sent to ADDR on UDP 990, to the asker, and echo\n"
    "                      on UDP 7 of ADDR; inside a network namespace of its own, --ext\n"
    "                      search.bind=0.0.0.0 --ext search.broadcast=255.255.255.255 make\n"
    "                      it hear and answer broadcasts)\n"
    "  --platform P --kernel V2.25 --flags HEX --project NAME --run-file PATH --build-date N\n"
    "                      (the run file defaults to PROJECT.RUN on the platform's project\n"
    "                      drive: B on QXW, QXW2, QXWX and TQ0Y, C on the others)\n"
    "faults:\n"
    "  --silent --drop-next N --drop-every N --delay MS --garbage --reject-password\n"
    "  --wrong-echo --bad-checksum --tftp-duplicate --tftp-stray --tftp-error-after N\n"
    "  --tftp-delay MS\n";

// Takes "V2.25" or "2.25" and stores 2 and 25. The minor part is a whole number, not a fraction:
// "V2.5" stores 5, which the banner shows as V2.05. The identity stays unchanged when neither form
// fits.
bool ParseKernel(const std::string& s, sim::Identity& id) {
  int major = 0, minor = 0;
  if (std::sscanf(s.c_str(), "V%d.%d", &major, &minor) != 2 && std::sscanf(s.c_str(), "%d.%d", &major, &minor) != 2)
    return false;
  id.kernelMajor = major;
  id.kernelMinor = minor;
  return true;
}

}  // namespace

// Arguments are gathered into options and faults, checked, and only then given to a controller.
// The exit code is 2 for bad arguments, 1 when the controller cannot start, and 0 after the help
// text or an orderly stop.
int main(int argc, char** argv) {
  sim::Options o;
  // Relative to the working directory. Being non-empty, it makes Start prepare the drive folders
  // even when --drives is not given.
  o.drivesRoot = "drives";
  sim::Faults faults;
  // Read before the arguments, so that --password-file overrides the environment.
  if (const char* pw = std::getenv("ZVKSIM_PASSWORD")) o.password = pw;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves the loop's own index past the value, so an option must call it exactly once. The next
    // argument is taken whatever it looks like: "--udp --pty" makes "--pty" the address.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "zvksim: " << a << " needs a value\n" << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    auto number = [&]() -> long {
      const std::string v = value();
      char* end = nullptr;
      // Base 0 accepts the C notations: "0x3E0" is 992 and "010" is 8.
      const long n = std::strtol(v.c_str(), &end, 0);
      // The whole text must be a number, so "69x" is refused. The empty text needs its own test,
      // since strtol then stops at the terminator just as it does after a good number.
      if (v.empty() || *end) {
        std::cerr << "zvksim: " << a << ": not a number: " << v << "\n";
        std::exit(2);
      }
      return n;
    };
    if (a == "--udp") o.udpAddress = value();
    else if (a == "--ci-port") o.ciPort = static_cast<std::uint16_t>(number());
    else if (a == "--tftp-port") o.tftpPort = static_cast<std::uint16_t>(number());
    else if (a == "--tftp-new-port") o.tftpFromNewPort = true;
    else if (a == "--pty") o.pty = true;
    else if (a == "--serial") o.serialDevice = value();
    else if (a == "--baud") o.baud = static_cast<unsigned>(number());
    else if (a == "--no-pace") o.pace = false;
    else if (a == "--no-crlf") o.crlfBeforeReply = false;
    else if (a == "--drives") o.drivesRoot = value();
    else if (a == "--ext") {
      const std::string kv = value();
      const auto eq = kv.find('=');
      o.extensions[kv.substr(0, eq)] = eq == std::string::npos ? "1" : kv.substr(eq + 1);
    }
    else if (a == "--password-file") {
      const std::string file = value();
      // file-io: main
      const plat::FileContent read = plat::ReadFileContent(file);
      // Missing data means the read failed and the error code explains it; an empty file is
      // refused with a text of its own.
      if (!read.data || read.data->empty()) {
        std::cerr << "zvksim: cannot read the password file " << file << ": "
                  << (read.data ? "it is empty" : plat::SystemErrorText(read.err)) << "\n";
        return 2;
      }
      // Without a newline find returns npos and the whole content is the password.
      o.password = read.data->substr(0, read.data->find('\n'));
      // A file with CRLF line ends leaves "\r" behind: "abc\r\n" is cut to "abc\r" and then to
      // "abc". The empty test comes first because back() on an empty string is undefined.
      if (!o.password.empty() && o.password.back() == '\r') o.password.pop_back();
    } else if (a == "--platform") o.identity.platform = value();
    else if (a == "--kernel") {
      if (!ParseKernel(value(), o.identity)) {
        std::cerr << "zvksim: --kernel wants V<major>.<minor>\n";
        return 2;
      }
    } else if (a == "--flags") o.identity.flags = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 16));
    else if (a == "--project") o.identity.project = value();
    else if (a == "--run-file") o.identity.runFile = value();
    else if (a == "--build-date") o.identity.buildDate = number();
    else if (a == "--silent") faults.silent = true;
    else if (a == "--drop-next") faults.dropNext = static_cast<int>(number());
    else if (a == "--drop-every") faults.dropEvery = static_cast<int>(number());
    else if (a == "--delay") faults.delay = std::chrono::milliseconds(number());
    else if (a == "--garbage") faults.garbage = true;
    else if (a == "--reject-password") faults.rejectPassword = true;
    else if (a == "--wrong-echo") faults.wrongEcho = true;
    else if (a == "--bad-checksum") faults.badChecksum = true;
    else if (a == "--tftp-duplicate") faults.tftpDuplicate = true;
    else if (a == "--tftp-stray") faults.tftpStray = true;
    else if (a == "--tftp-error-after") faults.tftpErrorAfter = static_cast<int>(number());
    else if (a == "--tftp-delay") faults.tftpDelay = std::chrono::milliseconds(number());
    else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "zvksim: unknown argument " << a << "\n" << kUsage;
      return 2;
    }
  }
  // A mistyped key would run without the service it meant: refused like a bad value.
  const std::vector<std::string> known = sim::KnownExtensionKeys();
  for (const auto& [key, v] : o.extensions) {
    // Needs the sorted list that KnownExtensionKeys returns.
    if (std::binary_search(known.begin(), known.end(), key)) continue;
    std::string list;
    for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
    std::cerr << "zvksim: --ext " << key << ": unknown key (known keys: " << list << ")\n";
    return 2;
  }
  // An extension alone does not count as something to serve, and the search responder needs the
  // --udp address in any case.
  if (o.udpAddress.empty() && !o.pty && o.serialDevice.empty()) {
    std::cerr << "zvksim: nothing to serve (--udp, --pty or --serial)\n" << kUsage;
    return 2;
  }

  // The controller gets a copy of the options, so they must be complete here; its constructor
  // already runs the extension setups that read them.
  sim::Controller controller(o);
  // Set before Start, so that the very first answer is already subject to the faults.
  controller.SetFaults(faults);
  std::string error;
  if (!controller.Start(&error)) {
    std::cerr << "zvksim: " << error << "\n";
    return 1;
  }
  // In place before READY is printed, so a parent process that waits for that line can send
  // SIGTERM and get an orderly stop.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // The slave path exists only once Start has opened the pty.
  if (o.pty) std::cout << "PTY " << controller.PtySlavePath() << "\n";
  // endl flushes the PTY line too; through a pipe both would otherwise stay in the buffer while
  // the program runs.
  std::cout << "READY" << std::endl;
  while (!g_stop) controller.Pause(std::chrono::milliseconds(100));
  // Stops the servers and services before main returns; the destructor's second Stop then finds
  // the servers already gone.
  controller.Stop();
  return 0;
}
