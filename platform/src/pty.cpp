// Pseudo-terminal pairs that stand in for a serial cable in tests and the simulated controller.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "plat/serial.h"

namespace plat {

bool OpenPtyPair(PtyPair& out) {
  out = PtyPair{};
  const int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) return false;
  char name[128];
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    close(m);
    return false;
  }
  const int hold = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (hold < 0) {
    close(m);
    return false;
  }
  // Raw from the start: a cooked slave would echo what the master writes before a client opens.
  termios t{};
  if (tcgetattr(hold, &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(hold, TCSANOW, &t);
  }
  out.masterFd = m;
  out.slavePath = name;
  out.holdFd = hold;
  return true;
}

void ClosePtyPair(PtyPair& pair) {
  if (pair.holdFd >= 0) close(pair.holdFd);
  if (pair.masterFd >= 0) close(pair.masterFd);
  pair = PtyPair{};
}

}  // namespace plat
