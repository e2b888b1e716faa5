// Tests that need the real ports and the real broadcast address run again, alone, inside a
// network namespace of their own: the test binary re-executes itself for that one test under
// unshare. Nothing they send can leave the namespace.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nstest {

bool Inside();  // this process is the re-executed test inside its namespace

struct Outcome {
  bool skipped = false;  // no namespace can be made here
  std::string message;
  bool passed = false;
  std::string output;
};
// Runs the current test again inside a fresh network namespace and waits for it.
Outcome RunCurrentTestInNamespace();

// Inside: loopback up; a veth pair nk0/nk1 with nk0 at hardware address 02:4E:4B:00:00:01 and
// the given addresses (/24); the route that lets 255.255.255.255 out (over loopback). Without
// addresses only loopback comes up.
bool SetUp(const std::vector<std::string>& addresses, std::string* error);

// Runs a program with an argument vector; its exit code (-1 when it could not run) and output.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr, int timeoutSeconds = 30);

}  // namespace nstest

// The first statement of such a test: outside it hands the test to its namespace copy and
// reports that copy's result; inside it goes on with the test body.
#define NESKLAR_IN_OWN_NETNS()                                                  \
  do {                                                                          \
    if (!nstest::Inside()) {                                                    \
      const nstest::Outcome outcome_ = nstest::RunCurrentTestInNamespace();     \
      if (outcome_.skipped) GTEST_SKIP() << outcome_.message;                   \
      EXPECT_TRUE(outcome_.passed) << outcome_.message << "\n" << outcome_.output; \
      return;                                                                   \
    }                                                                           \
  } while (0)
