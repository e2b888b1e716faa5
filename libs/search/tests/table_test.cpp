// The answer handler and the table rules, without sockets: datagrams in, records out.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "engine.h"
#include "peers.h"

namespace {

using peer::Answer;
using peer::AnswerFields;

// The cases below depend on these values: an answer with this adapter address counts as our own,
// and the broadcast entry is what rules out a device at 010.099.000.255.
nesklar::OwnIdentity Own() {
  nesklar::OwnIdentity id;
  id.address = "10.99.0.1";
  id.adapter = "024E4B000001";
  id.computerName = "BENCH";
  id.broadcasts = {0x0A6300FF};  // 10.99.0.255
  return id;
}

// With runThread off, the tests drive the engine themselves through OnSearchDatagram.
nesklar::Config Quiet() {
  nesklar::Config c;
  c.runThread = false;
  return c;
}

// A record as plain strings, for comparing. The flags default to kFlagValid so that the expected
// rows need not name them.
struct Row {
  std::string padded, adapter, name, freeText, address;
  std::uint16_t flags = nesklar::kFlagValid;
};

// Stops at the first NUL or after n bytes, so a field filled to its last byte is still read within
// bounds.
std::string Field(const char* f, std::size_t n) { return std::string(f, strnlen(f, n)); }

// Copies the table out through InfoCopy. The call also uses up the pending change mark, so a
// second call with nothing in between reports 0.
std::vector<Row> Rows(nesklar::Engine& e, std::uint16_t* changed = nullptr) {
  std::vector<SearchDeviceRecord> buf(nesklar::kTableSize);
  // Neither 0 nor 1, so a copy that left the change mark unwritten would fail the comparison in
  // the caller.
  std::uint16_t ch = 9;
  const std::uint16_t n = e.InfoCopy(buf.data(), 100, &ch);
  if (changed) *changed = ch;
  std::vector<Row> rows;
  for (std::uint16_t i = 0; i < n; ++i) {
    const auto& r = buf[i];
    // The flag word is put together low byte first: bytes 0x01 0x00 give 1.
    rows.push_back({Field(r.paddedAddress, 16), Field(r.adapterAddress, 16), Field(r.name, 64), Field(r.freeText, 64),
                    Field(r.address, 16), static_cast<std::uint16_t>(r.flags[0] | (r.flags[1] << 8))});
  }
  return rows;
}

std::string Dev(std::string adapter, std::string address, std::string name = "PUMPS", std::string freeText = "QXW2") {
  AnswerFields f;
  f.adapter = std::move(adapter);
  f.address = std::move(address);
  f.name = std::move(name);
  f.freeText = std::move(freeText);
  return Answer(f);
}

// Lets a case alter just the fields it is about; the rest keep the defaults of AnswerFields.
template <class Mod>
std::string With(Mod mod) {
  AnswerFields f;
  mod(f);
  return Answer(f);
}

// The datagrams in before set the scene, and only the effect of datagram is judged: changed is the
// mark expected after it, table the complete list in its order.
struct Case {
  const char* what;
  std::vector<std::string> before;
  std::string datagram;
  bool changed;
  std::vector<Row> table;
};

// Twelve characters and three blanks. Field can return 15 of 16 bytes only when the record's last
// byte is NUL, so comparing with this text also checks the terminator.
const std::string kA = "00A0F7001122   ";  // the adapter field's first 15 bytes
const std::string kB = "00A0F7003344   ";
const Row kRowA{"192.168.000.017", kA, "PUMPS", "QXW2", "192.168.0.17"};

TEST(AnswerHandler, DatagramsAndTheRecordsTheyGive) {
  // Fills the answer's name field completely, leaving no blank at its end; the record is expected
  // to hold one character less.
  const std::string name64(64, 'N');
  // In a datagram of 400 bytes the free text has 400 - 254 = 146 bytes of room, so all 100
  // characters arrive and the cut to 63 is the handler's.
  const std::string long100(100, 'F');
  // The white-space case gives its string the length 10 explicitly because the literal contains
  // NULs. Its datagram length 264 = 254 + 10 ends right behind them, so no padding blanks follow
  // the NULs.
  const Case cases[] = {
      {"one answer, one valid record", {}, Dev("00A0F7001122", "192.168.000.017"), true, {kRowA}},
      {"leading zeros leave the address to send to", {}, Dev("00A0F7001122", "010.001.000.099"), true,
       {{"010.001.000.099", kA, "PUMPS", "QXW2", "10.1.0.99"}}},
      {"sorted by padded address, whatever the order of arrival",
       {Dev("00A0F7001122", "192.168.000.001")}, Dev("00A0F7003344", "010.000.000.002"), true,
       {{"010.000.000.002", kB, "PUMPS", "QXW2", "10.0.0.2"}, {"192.168.000.001", kA, "PUMPS", "QXW2", "192.168.0.1"}}},
      {"the same adapter from a new address is one record, moved to its place",
       {Dev("00A0F7001122", "010.000.000.005"), Dev("00A0F7003344", "010.000.000.009")},
       Dev("00A0F7001122", "010.000.000.020"), true,
       {{"010.000.000.009", kB, "PUMPS", "QXW2", "10.0.0.9"}, {"010.000.000.020", kA, "PUMPS", "QXW2", "10.0.0.20"}}},
      {"a repeated answer changes nothing", {Dev("00A0F7001122", "192.168.000.017")},
       Dev("00A0F7001122", "192.168.000.017"), false, {kRowA}},
      {"a new free text alone changes nothing", {Dev("00A0F7001122", "192.168.000.017", "PUMPS", "QXW2")},
       Dev("00A0F7001122", "192.168.000.017", "PUMPS", "TQ1Y"), false, {kRowA}},
      {"a new name is taken, with the new free text",
       {Dev("00A0F7001122", "192.168.000.017", "PUMPS", "QXW2")},
       Dev("00A0F7001122", "192.168.000.017", "VALVES", "TQ1Y"), true,
       {{"192.168.000.017", kA, "VALVES", "TQ1Y", "192.168.0.17"}}},
      {"exactly 254 bytes: empty free text", {}, With([](AnswerFields& f) { f.length = 254; }), true,
       {{"192.168.000.017", kA, "PUMPS", "", "192.168.0.17"}}},
      {"253 bytes are ignored", {}, With([](AnswerFields& f) { f.length = 253; }), false, {}},
      {"free text: trailing white space and NULs cut",
       {}, With([](AnswerFields& f) { f.freeText = std::string("TQ2Y \t\r\n\0\0", 10); f.length = 264; }), true,
       {{"192.168.000.017", kA, "PUMPS", "TQ2Y", "192.168.0.17"}}},
      {"free text: at most 63 bytes, also from a long datagram",
       {}, With([&](AnswerFields& f) { f.freeText = long100; f.length = 400; }), true,
       {{"192.168.000.017", kA, "PUMPS", std::string(63, 'F'), "192.168.0.17"}}},
      {"name: at most 63 characters, trailing blanks cut", {}, With([&](AnswerFields& f) { f.name = name64; }), true,
       {{"192.168.000.017", kA, std::string(63, 'N'), "QXW2", "192.168.0.17"}}},
      {"a blank name keeps its first character", {}, With([](AnswerFields& f) { f.name = ""; }), true,
       {{"192.168.000.017", kA, " ", "QXW2", "192.168.0.17"}}},
      {"the prefix in capitals is accepted", {}, With([](AnswerFields& f) { f.prefix = "WHEREAREYOU.02"; }), true,
       {kRowA}},
      {"one digit after the point is not an answer", {}, With([](AnswerFields& f) { f.prefix = "WhereAreYou.2"; }),
       false, {}},
      {"a query is not an answer", {}, With([](AnswerFields& f) { f.prefix = "WhereAreYou.01"; }), false, {}},
      {"another prefix is ignored", {}, With([](AnswerFields& f) { f.prefix = "WhoIsThere..02"; }), false, {}},
      {"own answer is ignored", {}, With([](AnswerFields& f) {
         // The next case keeps the default type and version, so there the adapter address alone
         // has to be the reason for ignoring the answer.
         f.adapter = "024E4B000001";
         f.type = "Windows";
         f.version = "Nesklar DLL v6";
       }),
       false, {}},
      {"another program under the own adapter address is ignored", {},
       With([](AnswerFields& f) { f.adapter = "024E4B000001"; }), false, {}},
      {"PCs are not listed (type text in any case)", {},
       With([](AnswerFields& f) { f.type = "windows 10 professional"; }), false, {}},
      {"adapters beginning 0030D8 are ignored", {}, With([](AnswerFields& f) { f.adapter = "0030D8123456"; }), false,
       {}},
      {"an octet above 255 is no address", {}, Dev("00A0F7001122", "999.001.002.003"), false, {}},
      {"three octets are no address", {}, Dev("00A0F7001122", "192.168.001"), false, {}},
      {"letters are no address", {}, Dev("00A0F7001122", "abc.def.ghi.jkl"), false, {}},
      {"four digits in an octet are no address", {}, Dev("00A0F7001122", "0010.1.1.1"), false, {}},
      {"the broadcast address is no device", {}, Dev("00A0F7001122", "255.255.255.255"), false, {}},
      {"a multicast address is no device", {}, Dev("00A0F7001122", "224.000.000.001"), false, {}},
      {"0.0.0.0 is no device", {}, Dev("00A0F7001122", "000.000.000.000"), false, {}},
      {"the broadcast address of an own adapter is no device", {}, Dev("00A0F7001122", "010.099.000.255"), false, {}},
      {"an address without padding is read as it stands", {}, Dev("00A0F7001122", "10.1.2.3"), true,
       {{"10.1.2.3       ", kA, "PUMPS", "QXW2", "10.1.2.3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh engine for each case, so no record or change mark carries over.
    nesklar::Engine e(Quiet(), Own());
    for (const auto& d : c.before) e.OnSearchDatagram(d);
    std::uint16_t changed = 9;
    // Uses up the change mark left by the load and by the datagrams in before. Without this copy,
    // even an ignored datagram would seem to have changed the table.
    Rows(e, &changed);
    e.OnSearchDatagram(c.datagram);
    const auto rows = Rows(e, &changed);
    EXPECT_EQ(changed, c.changed ? 1 : 0);
    // Fatal on purpose: the loop below indexes both lists by the same i. A mismatch ends the whole
    // test, so the cases after it do not run.
    ASSERT_EQ(rows.size(), c.table.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].padded, c.table[i].padded) << i;
      EXPECT_EQ(rows[i].adapter, c.table[i].adapter) << i;
      EXPECT_EQ(rows[i].name, c.table[i].name) << i;
      EXPECT_EQ(rows[i].freeText, c.table[i].freeText) << i;
      EXPECT_EQ(rows[i].address, c.table[i].address) << i;
      EXPECT_EQ(rows[i].flags, c.table[i].flags) << i;
    }
  }
}

std::string Numbered(int i) {
  // Room for any int, so the compiler sees no cut; the table's numbers give 12 and 15 characters.
  char adapter[16], address[32];
  std::snprintf(adapter, sizeof adapter, "00A0F7%06X", i);
  std::snprintf(address, sizeof address, "010.000.%03d.%03d", i / 200, 1 + i % 200);
  return Dev(adapter, address, "P" + std::to_string(i));
}

TEST(DeviceTable, HoldsOneHundredUntilCleared) {
  nesklar::Engine e(Quiet(), Own());
  for (int i = 100; i > 0; --i) e.OnSearchDatagram(Numbered(i));  // arrive in falling order
  std::uint16_t changed = 0;
  auto rows = Rows(e, &changed);
  ASSERT_EQ(rows.size(), 100u);
  // Strictly less, so this rules out a duplicate address as well as a wrong order.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].padded, rows[i].padded);
  EXPECT_EQ(rows[0].name, "P1");

  e.OnSearchDatagram(Numbered(101));  // the table is full
  rows = Rows(e, &changed);
  // An answer refused for lack of room must not be reported as a change.
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(rows.size(), 100u);
  for (const auto& r : rows) EXPECT_NE(r.name, "P101");

  // Adapter and address are those of Numbered(5), so only the name differs and the record keeps
  // its place at index 4.
  e.OnSearchDatagram(Dev("00A0F7000005", "010.000.000.006", "RENAMED"));  // a listed one still changes
  rows = Rows(e, &changed);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(rows[4].name, "RENAMED");

  e.SearchClear();
  // The new buffer starts zeroed, so the old name found in it below can only have been written by
  // InfoCopy.
  std::vector<SearchDeviceRecord> buf(100);
  EXPECT_EQ(e.InfoCopy(buf.data(), 100, &changed), 0);
  EXPECT_EQ(changed, 1);
  // Old bytes may stand behind the count, with flag word 0.
  EXPECT_EQ(buf[0].flags[0], 0);
  EXPECT_EQ(Field(buf[0].name, 64), "P1");

  // The number refused above now finds room, which shows that the clear really freed the table.
  e.OnSearchDatagram(Numbered(101));
  rows = Rows(e, &changed);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "P101");
}

TEST(DeviceTable, InfoCopyCountsChangesAndLimits) {
  nesklar::Engine e(Quiet(), Own());
  std::vector<SearchDeviceRecord> buf(120);
  // The fill pattern tells bytes that InfoCopy wrote from bytes it left alone.
  std::memset(buf.data(), 0xAB, buf.size() * sizeof(SearchDeviceRecord));
  std::uint16_t changed = 9;
  EXPECT_EQ(e.InfoCopy(buf.data(), 100, &changed), 0);  // right after load
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(e.InfoCopy(buf.data(), 100, &changed), 0);
  EXPECT_EQ(changed, 0);

  // 6 - i feeds the numbers 5 down to 1, so arrival order is the reverse of the expected order.
  for (int i = 1; i <= 5; ++i) e.OnSearchDatagram(Numbered(6 - i));
  std::memset(buf.data(), 0xAB, buf.size() * sizeof(SearchDeviceRecord));
  // A partial copy uses up the change mark too: the larger copy further down reports 0, although
  // it is the first to deliver records 4 and 5.
  EXPECT_EQ(e.InfoCopy(buf.data(), 3, &changed), 3);  // fewer than listed: the first in address order
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(Field(buf[0].name, 64), "P1");
  EXPECT_EQ(Field(buf[2].name, 64), "P3");
  EXPECT_EQ(buf[3].flags[0], 0xAB);  // nothing beyond the maximum is written

  std::memset(buf.data(), 0xAB, buf.size() * sizeof(SearchDeviceRecord));
  EXPECT_EQ(e.InfoCopy(buf.data(), 120, &changed), 5);  // the table has 100 records, no more
  EXPECT_EQ(changed, 0);
  // Unused records up to the hundredth are written with flag word 0; the one after them keeps the
  // pattern.
  EXPECT_EQ(buf[99].flags[0], 0);
  EXPECT_EQ(buf[100].flags[0], 0xAB);
}

// Answers and clears from two threads: whatever the interleaving, every record in use is valid,
// listed once and in order (a store at a slot looked up before a clear would raise the count
// over cleared records).
TEST(DeviceTable, ClearsWhileAnswersArriveLeaveAConsistentTable) {
  nesklar::Engine e(Quiet(), Own());
  std::vector<std::string> answers;
  // The two rounds differ only in the name, so an answer for a device already listed is a real
  // change and not a repeat the handler would skip.
  for (int round = 0; round < 2; ++round)
    for (int i = 1; i <= 20; ++i) {
      // Room for any int, so the compiler sees no cut; the table's numbers give 12 and 15 characters.
  char adapter[16], address[32];
      std::snprintf(adapter, sizeof adapter, "00A0F7%06X", i);
      std::snprintf(address, sizeof address, "010.000.000.%03d", i);
      answers.push_back(Dev(adapter, address, "R" + std::to_string(round)));
    }
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    // 200 passes over 40 answers make 8000 datagrams set against the clears.
    for (int pass = 0; pass < 200; ++pass)
      for (const auto& a : answers) e.OnSearchDatagram(a);
    done = true;
  });
  std::thread clearer([&] {
    while (!done) {
      e.SearchClear();
      std::this_thread::yield();
    }
  });
  // Faults are counted here and judged after the joins. A fatal assertion inside the loop would
  // return while the threads are still joinable, and their destructors would end the program.
  int copies = 0, faults = 0;
  std::vector<SearchDeviceRecord> buf(100);
  // The second condition guarantees at least one copy, even if the feeder finishes before this
  // loop begins.
  while (!done || copies == 0) {
    std::uint16_t changed;
    const std::uint16_t n = e.InfoCopy(buf.data(), 100, &changed);
    ++copies;
    // The answers name 20 adapters, each with one fixed address, so a higher count means something
    // is listed twice.
    if (n > 20) ++faults;
    for (std::uint16_t i = 0; i < n; ++i) {
      if (!(buf[i].flags[0] & nesklar::kFlagValid)) ++faults;
      // Equal neighbours count as a fault too, which catches a device listed twice in a row.
      if (i > 0 && std::memcmp(buf[i - 1].paddedAddress, buf[i].paddedAddress, 16) >= 0) ++faults;
    }
  }
  feeder.join();
  clearer.join();
  EXPECT_EQ(faults, 0) << "in " << copies << " copies";
}

}  // namespace
