// A statement-list source with symbols goes through the compile job (pass 1 and the back end)
// into a module object, which then runs in the kernel stand-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "editors/alloclist.h"
#include "jobs/jobs.h"
#include "kernel/kernel.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using compiler_test::Slurp;

constexpr std::uint16_t kInputs = 0, kOutputs = 512, kFlags = 1024;

TEST(AwlToObject, CompiledProgramRunsAsWritten) {
  std::string dir = (fs::temp_directory_path() / "zvk-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  jobs::SetControllerTypeSourceForTesting([] { return std::string("QXW2"); });

  editors::CAllocList list;
  list.Add(editors::MakeAllocEntry("E0.0", "START", "Start button", editors::kEnglish));
  list.Add(editors::MakeAllocEntry("A1.0", "MOTOR", "Main motor", editors::kEnglish));
  list.Add(editors::MakeAllocEntry("MW2", "TOTAL", "", editors::kEnglish));
  std::ofstream(fs::path(dir) / "C.BEL", std::ios::binary) << list.SerializeRecords();
  // IF START AND I0.1 THEN SET MOTOR OTHRW RESET MOTOR
  // IF I0.2 THEN LOAD FW1 + V3 TO TOTAL
  std::ofstream(fs::path(dir) / "CZ0P01V1.AWL", std::ios::binary)
      << "\"\" motor\r\nw:START;\r\nuE0.1\r\nds:MOTOR;\r\nfr:MOTOR;\r\n"
         "\"\" sum\r\nwE0.2\r\ndlMW1\r\n+@3\r\nq:TOTAL;\r\n";

  ASSERT_EQ(jobs::StartStlCompiler(dir, "CZ0P01V1"), 1);
  auto until = std::chrono::steady_clock::now() + 60s;
  while (jobs::IsStlCompilerRunning() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(2ms);
  ASSERT_FALSE(jobs::IsStlCompilerRunning());
  ASSERT_EQ(jobs::GetStlCompilerErrorCount(), 0) << Slurp(fs::path(dir) / "CZ0P01V1.LOG");
  EXPECT_EQ(Slurp(fs::path(dir) / "CZ0P01V1.XREF"),
            "E0.0 2w\nE0.1 3w\nA1.0 4s\nA1.0 5r\nE0.2 7w\nMW1 8l\nMW2 10q\n");
  std::string obj = Slurp(fs::path(dir) / "CZ0P01V1.QXW2.OBJ");
  ASSERT_FALSE(obj.empty());

  kernel::Kernel k;
  std::string why;
  ASSERT_TRUE(k.Load(std::vector<std::uint8_t>(obj.begin(), obj.end()), &why)) << why;
  k.SetProgramNumberForTesting(1);
  k.Start();
  auto scan = [&] {
    kernel::ScanResult r = k.Scan();
    ASSERT_TRUE(r.ran);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(k.useMapViolationsForTesting().empty()) << k.useMapViolationsForTesting().front();
  };
  k.WriteBit(kInputs, 0x01, true);  // E0.0
  k.WriteBit(kInputs, 0x02, true);  // E0.1
  k.WriteWord(kFlags + 2, 10);      // MW1
  scan();
  EXPECT_TRUE(k.ReadBit(kOutputs + 2, 0x01));  // A1.0
  EXPECT_EQ(k.ReadWord(kFlags + 4), 0);        // E0.2 off: TOTAL untouched
  k.WriteBit(kInputs, 0x02, false);
  k.WriteBit(kInputs, 0x04, true);  // E0.2
  scan();
  EXPECT_FALSE(k.ReadBit(kOutputs + 2, 0x01));
  EXPECT_EQ(k.ReadWord(kFlags + 4), 13);

  jobs::SetControllerTypeSourceForTesting({});
  fs::remove_all(dir);
}

}  // namespace
