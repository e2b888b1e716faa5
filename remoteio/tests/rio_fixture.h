// A scratch program folder holding a copy of the test catalogue, and a recorder of message boxes.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <plat/resources.h>

#include "project_sandbox.h"
#include "remoteio/catalog.h"

namespace riotest {

using zvktest::Quote;
using zvktest::Shell;
using zvktest::Slurp;
using zvktest::Spit;

// An empty ZVK_PYTHON counts as unset, so the plain interpreter name is used in both cases.
inline std::string Python() {
  const char* p = std::getenv("ZVK_PYTHON");
  return p && *p ? p : "python3";
}
inline std::string SourceDir() { return std::string(ZVK_TEST_SOURCE_DIR) + "/tests"; }

// Gives each test its own catalogue copy, so a test may overwrite the INI and call InitQJVCatalog
// again without touching the source data.
class CatalogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/remoteio-XXXXXX";
    // mkdtemp replaces the X characters in place, so tmpl must be writable and is copied to root
    // only afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    std::filesystem::copy(SourceDir() + "/data/QJV", root + "/QJV", std::filesystem::copy_options::recursive);
    ASSERT_TRUE(rio::InitQJVCatalog(root, "QJV", "GB"));
    plat::SetMessageBoxHandler([this](std::string_view text, std::string_view, unsigned flags) {
      boxes.emplace_back(text);
      return answer ? answer : plat::MessageBoxDefault(flags);
    });
  }
  void TearDown() override {
    // The handler captures this fixture and must be gone before the fixture is destroyed.
    plat::SetMessageBoxHandler(nullptr);
    // With an error code, a failed removal does not throw.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string Path(const std::string& name) const { return root + "/" + name; }

  std::string root;
  std::vector<std::string> boxes;
  int answer = 0;  // 0: the box's default button
};

}  // namespace riotest
