// The own answer record, and the own identity as the interface list of a namespace gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine.h"
#include "netns.h"

namespace {

std::string At(const std::array<char, nesklar::kAnswerSize>& a, std::size_t at, std::size_t n) {
  return std::string(a.data() + at, n);
}

TEST(OwnAnswer, FieldsAtTheirOffsets) {
  nesklar::OwnIdentity id;
  id.address = "192.168.0.5";
  id.adapter = "00E04C6812AB";
  id.computerName = "WORKSTATION-015";  // 15 characters
  const auto a = nesklar::BuildOwnAnswer(id);
  EXPECT_EQ(At(a, 0, 14), "WhereAreYou.02");
  EXPECT_EQ(At(a, 14, 16), "00E04C6812AB    ");
  EXPECT_EQ(At(a, 30, 16), "192.168.000.005 ");
  EXPECT_EQ(At(a, 46, 16), std::string(16, ' '));
  EXPECT_EQ(At(a, 62, 15), "WORKSTATION-015");
  EXPECT_EQ(At(a, 77, 49), std::string(49, ' '));  // blanks up to offset 125
  EXPECT_EQ(At(a, 126, 64), "Windows" + std::string(57, ' '));
  EXPECT_EQ(At(a, 190, 64), "Nesklar DLL v6" + std::string(50, ' '));
  EXPECT_EQ(At(a, 254, 64), "CPU" + std::string(61, ' '));
}

TEST(OwnAnswer, WithoutANetwork) {
  nesklar::OwnIdentity id;  // the defaults
  id.computerName.clear();  // and no host name
  const auto a = nesklar::BuildOwnAnswer(id);
  EXPECT_EQ(At(a, 14, 16), "000000000000    ");
  EXPECT_EQ(At(a, 30, 16), "000.000.000.000 ");
  EXPECT_EQ(At(a, 62, 11), "Nesklar DLL");
  // A host name longer than the field is cut to it.
  id.computerName = std::string(80, 'h');
  EXPECT_EQ(At(nesklar::BuildOwnAnswer(id), 62, 64), std::string(64, 'h'));
}

TEST(OwnIdentity, TheAdapterFromTheInterfaceList) {
  NESKLAR_IN_OWN_NETNS();
  std::string error;
  if (!nstest::SetUp({"10.99.0.1", "10.99.0.2"}, &error)) GTEST_SKIP() << error;
  const auto id = nesklar::FindOwnIdentity();
  EXPECT_EQ(id.address, "10.99.0.1");  // the adapter's first address, not loopback
  EXPECT_EQ(id.adapter, "024E4B000001");
  EXPECT_FALSE(id.computerName.empty());
  // The subnet's broadcast, never an address of a device on it.
  const auto& b = id.broadcasts;
  EXPECT_NE(std::find(b.begin(), b.end(), 0x0A6300FFu), b.end());
  EXPECT_EQ(std::find(b.begin(), b.end(), 0x0A630001u), b.end());
  EXPECT_EQ(std::find(b.begin(), b.end(), 0x0A630002u), b.end());
}

TEST(OwnIdentity, OnlyLoopbackGivesTheDefaults) {
  NESKLAR_IN_OWN_NETNS();
  std::string error;
  if (!nstest::SetUp({}, &error)) GTEST_SKIP() << error;
  const auto id = nesklar::FindOwnIdentity();
  EXPECT_EQ(id.address, "0.0.0.0");
  EXPECT_EQ(id.adapter, "000000000000");
}

}  // namespace
