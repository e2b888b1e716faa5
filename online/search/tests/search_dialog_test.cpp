// The controller search dialog's model over a search library that the test fills: the list and
// its sort (the address column by the address's value), the selection following a device, a
// silent device keeping its item, Clear, OK, and the IP configuration through the optional entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ctlsearch/search_dialog.h"
#include "plat/process.h"

namespace {

using ctlsearch::SearchDialogModel;

struct Rec {
  bool alive;
  const char* padded;
  const char* mac;
  const char* name;
  const char* cpu;
  const char* address;
};

std::vector<unsigned char> Table(const std::vector<Rec>& recs, std::size_t size) {
  std::vector<unsigned char> t(recs.size() * size, 0);
  for (std::size_t i = 0; i < recs.size(); ++i) {
    unsigned char* r = t.data() + i * size;
    r[0] = static_cast<unsigned char>(0x1 | (recs[i].alive ? 0x2 : 0));
    auto put = [r](std::size_t off, std::size_t len, const char* s) { std::memcpy(r + off, s, std::min(len, std::strlen(s))); };
    put(2, 16, recs[i].padded);
    put(18, 16, recs[i].mac);
    put(34, 64, recs[i].name);
    put(98, 64, recs[i].cpu);
    put(162, 16, recs[i].address);
    if (size > 178) {
      put(178, 16, "255.255.255.0");
      put(194, 64, "K2.1");
      put(258, 64, "TCPIP");
    }
  }
  return t;
}

// The stub the model loads, reached by the test through the same loaded object.
struct Stub {
  explicit Stub(const char* file) : path(std::string(ZVK_STUB_DIR) + "/" + file) {
    EXPECT_TRUE(lib.Load(path)) << lib.Error();
    set = lib.Get<void (*)(const void*, std::size_t, std::size_t)>("StubSetTable");
    last = lib.Get<const char* (*)()>("StubLastSet");
    count = lib.Get<int (*)(int)>("StubCount");
  }
  void Fill(const std::vector<Rec>& recs, std::size_t size = 178) {
    const auto t = Table(recs, size);
    set(t.data(), recs.size(), size);
  }
  std::string path;
  plat::DynamicLibrary lib;
  void (*set)(const void*, std::size_t, std::size_t) = nullptr;
  const char* (*last)() = nullptr;
  int (*count)(int) = nullptr;
};

const std::vector<Rec> kThree = {
    {true, "192.168.000.100", "00A0B0000003", "LINE3", "QXW2", "192.168.0.100"},
    {true, "192.168.000.009", "00A0B0000001", "press", "QXW", "192.168.0.9"},
    {true, "010.000.000.020", "00A0B0000002", "Mixer", "TQ1Y", "10.0.0.20"},
};

std::vector<std::string> Column(const SearchDialogModel& m, int c) {
  std::vector<std::string> v;
  for (std::size_t i = 0; i < m.Items().size(); ++i) v.push_back(m.Text(i, c));
  return v;
}

TEST(SearchDialog, ListsSortsByAddressValueAndTheSelectionFollowsItsDevice) {
  Stub stub("SearchStubPlain.so");
  SearchDialogModel m(stub.path);
  ASSERT_TRUE(m.CanOpen());
  EXPECT_FALSE(m.Extended());
  EXPECT_FALSE(m.CanSetAddress());
  EXPECT_EQ(m.Columns(), (std::vector<std::string>{"IP Address", "Ethernet", "Project", "CPU"}));
  stub.Fill(kThree);
  m.Open();
  ASSERT_EQ(m.Items().size(), 3u);
  // The program starts sorted by address, ascending.
  ASSERT_EQ(SearchDialogModel::SortColumn(), 0);
  ASSERT_TRUE(SearchDialogModel::SortAscending());
  EXPECT_EQ(Column(m, 0), (std::vector<std::string>{"010.000.000.020", "192.168.000.009", "192.168.000.100"}));
  EXPECT_FALSE(m.OkEnabled());
  EXPECT_FALSE(m.Ok()) << "OK without a selection leaves the dialog open";

  m.Select(1);
  EXPECT_TRUE(m.OkEnabled());
  EXPECT_FALSE(m.SetAddressEnabled()) << "the library has no SetIPAddress";
  // A second click on the address header: descending; the selection stays on its device.
  m.SortBy(0);
  EXPECT_EQ(Column(m, 0), (std::vector<std::string>{"192.168.000.100", "192.168.000.009", "010.000.000.020"}));
  ASSERT_TRUE(m.Selection());
  EXPECT_EQ(m.Items()[*m.Selection()].mac, "00A0B0000001");
  // By project name without regard to case.
  m.SortBy(2);
  EXPECT_EQ(Column(m, 2), (std::vector<std::string>{"LINE3", "Mixer", "press"}));
  EXPECT_EQ(m.Items()[*m.Selection()].mac, "00A0B0000001");

  // The device falls silent and another comes: its item stays, dead, and stays selected.
  auto next = kThree;
  next[1].alive = false;
  next.push_back({true, "192.168.000.010", "00A0B0000004", "new", "QXW", "192.168.0.10"});
  stub.Fill(next);
  ASSERT_TRUE(m.Refresh());
  ASSERT_EQ(m.Items().size(), 4u);
  ASSERT_TRUE(m.Selection());
  EXPECT_EQ(m.Items()[*m.Selection()].mac, "00A0B0000001");
  EXPECT_FALSE(m.Items()[*m.Selection()].alive);
  // An unchanged table leaves the list as it is.
  EXPECT_FALSE(m.Refresh());
  EXPECT_EQ(m.Items().size(), 4u);

  ASSERT_TRUE(m.Ok());
  EXPECT_EQ(m.ChosenAddress(), "192.168.0.9");

  m.Clear();
  EXPECT_TRUE(m.Items().empty());
  EXPECT_FALSE(m.OkEnabled());
  EXPECT_GE(stub.count(2), 1);
}

TEST(SearchDialog, WithTheOptionalEntriesSixColumnsAndTheIpConfigurationGoesToTheLibrary) {
  Stub stub("SearchStubFull.so");
  SearchDialogModel m(stub.path);
  ASSERT_TRUE(m.Extended());
  ASSERT_TRUE(m.CanSetAddress());
  EXPECT_EQ(m.Columns().size(), 6u);
  stub.Fill(kThree, ctlsearch::kExtendedSize);
  m.Open();
  ASSERT_EQ(m.Items().size(), 3u);
  EXPECT_EQ(m.Text(0, 4), "K2.1");
  EXPECT_EQ(m.Text(0, 5), "TCPIP");
  EXPECT_FALSE(m.AddressPreset()) << "nothing selected";
  m.Select(0);
  auto preset = m.AddressPreset();
  ASSERT_TRUE(preset);
  EXPECT_EQ(preset->address, m.Items()[0].address);
  EXPECT_EQ(preset->netmask, "255.255.255.0");
  EXPECT_TRUE(preset->AddressesEnabled());
  preset->address = "192.168.0.77";
  ASSERT_TRUE(m.SetAddress(*preset));
  EXPECT_EQ(std::string(stub.last()), m.Items()[0].mac + "|192.168.0.77|255.255.255.0");
  preset->dynamic = true;
  EXPECT_FALSE(preset->AddressesEnabled());
  ASSERT_TRUE(m.SetAddress(*preset));
  EXPECT_EQ(std::string(stub.last()), m.Items()[0].mac + "|0.0.0.0|0.0.0.0");
}

TEST(SearchDialog, WithoutTheLibraryTheWindowCannotOpen) {
  SearchDialogModel none("/nonexistent/Nesklar.so");
  EXPECT_FALSE(none.CanOpen());
  EXPECT_FALSE(none.Refresh());
  EXPECT_FALSE(none.SetAddress({}));
}

TEST(SearchDialog, RecordsFromTheNetworkAreReadInsideTheirFields) {
  // No NUL anywhere: every text ends at its field, control characters are blanked.
  std::string raw(178, 'A');
  raw[0] = 0x02;
  raw[20] = '\n';
  const auto d = ctlsearch::DecodeRecord(raw, false);
  EXPECT_TRUE(d.alive);
  EXPECT_EQ(d.paddedAddress.size(), 16u);
  EXPECT_EQ(d.name.size(), 64u);
  EXPECT_EQ(d.mac[2], ' ');
  EXPECT_EQ(d.address.size(), 16u);
  // A short record reads what is there.
  EXPECT_EQ(ctlsearch::DecodeRecord(raw.substr(0, 40), false).name, "AAAAAA");
}

TEST(SearchDialog, AddressValues) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  } cases[] = {{"10.0.0.20", 0x0A000014u}, {"192.168.000.009", 0xC0A80009u}, {"255.255.255.255", 0xFFFFFFFFu},
               {"256.0.0.1", std::nullopt}, {"1.2.3", std::nullopt}, {"1.2.3.4.", std::nullopt},
               {"", std::nullopt}, {"1.2.3.0004", std::nullopt}, {"a.b.c.d", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ctlsearch::AddressValue(c.text), c.value) << c.text;
}

}  // namespace
