/*
 * Creates a project while the rio service is installed in core, then checks the result twice: as
 * raw profile strings and file size on disk, and through a CQJVKonfDoc that opens the same project
 * file. The service has to be set before CreateProject runs, and it is reset to null before the
 * sandbox is removed.
 */
#include "remoteio/project_defaults.h"

#include <plat/ini.h>

#include "core/projects.h"
#include "remoteio/document.h"
#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;

using ProjectDefaultsTest = CatalogFixture;

TEST_F(ProjectDefaultsTest, NewProjectTakesTheCatalogue) {
  zvktest::ProjectSandbox box;
  ASSERT_TRUE(box.Create("remoteio-project"));
  core::SetRemoteIoServices(std::make_unique<rio::ProjectDefaults>());
  ASSERT_TRUE(core::CreateProject("Rio", "QXWX", "c"));
  std::string dir = box.projects + "/Rio";
  std::string file = dir + "/Project.ZQ4";
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_0"), "208,1,8,1,8,-1,-1,\"\"");
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "PARAM_0"), "01 02");
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IDLE_0"), "0");
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "SYS_DATA"), "10 20");
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "TRACE_PARAMS"), "ff");
  EXPECT_EQ(riotest::Slurp(dir + "/QXWQJV.BIN").size(), 1137u + 4 + 4);
  // The document reads the new project's section back as written.
  rio::CQJVKonfDoc doc;
  ASSERT_TRUE(doc.Open(file));
  ASSERT_NE(doc.GetModule(0), nullptr);
  // PARAM_0 was written as "01 02", so byte 1 of the parameters must come back as 2.
  EXPECT_EQ(doc.GetModule(0)->params[1], 2);
  EXPECT_EQ(doc.CheckConfiguration(), 0);
  core::SetRemoteIoServices(nullptr);
  box.Remove();
}

}  // namespace
