/*
 * Holds the workspace's menus, keys, tool bars, icons and instruction texts as fixed tables keyed
 * by command id. The id is the one link between them: a tool bar lists only ids, and its captions
 * and icons are looked up by the same number. Each table is a function-local static, built on
 * first use and unchanged afterwards, so the references handed out stay valid while the program
 * runs. The lookups report an unknown id with an empty string, a null pointer or -1. Only
 * OnlineDisplayMenu builds its result anew, from the windows it is given.
 */
#include "wsframe/menu_data.h"

#include <map>

#include "editors/stl_notation.h"
#include "wsframe/ids.h"

namespace ws {

namespace {

// The three helpers keep the nested table readable. An item has an id and a text, a separator from
// S() has neither, and a popup from P() has id 0 but a text and its own items. Id 0 alone thus
// does not tell a separator from a popup; the text or the items must be looked at too.
MenuItem I(unsigned id, const char* text, const char* key = "") { return {id, text, key, {}}; }
MenuItem S() { return {}; }
MenuItem P(const char* text, std::vector<MenuItem> items) { return {0, text, "", std::move(items)}; }

}  // namespace

// The key given with an item is only text beside its name; the binding itself stands in
// Accelerators(). A changed key has to be changed in both: "Ctrl+F7" for 32803 is written here and
// there. An id can occur in more than one popup, as 32924 does under STL Instruction and under
// Multi-Bit Operation, so a search by id may find several items and a change of state has to reach
// them all. Texts are no key either: "Project Window" stands twice in View with different ids.
const std::vector<MenuItem>& MainMenu() {
  static const std::vector<MenuItem> menu = {
      P("&Project", {I(32780, "New..."), I(32781, "Open..."), I(32782, "Close"), S(),
                     I(32783, "Settings...", "Alt+F7"), S(), I(32791, "Make Project", "F7"),
                     I(32790, "Build Project"), I(32792, "Clean Up"), I(32793, "List Project File"), S(),
                     I(32798, "Explore"), S(), I(32796, "Backup..."), I(34000, "Restore..."),
                     I(32797, "Print..."), I(34031, "Send Mail"), S(), I(57616, "Recent Project"), S(),
                     I(57665, "Exit")}),
      P("&Edit", {I(57643, "Undo", "Ctrl+Z"), I(57644, "Redo", "Ctrl+Y"), S(), I(57635, "Cut", "Ctrl+X"),
                  I(57634, "Copy", "Ctrl+C"), I(57637, "Paste", "Ctrl+V"), I(57632, "Delete", "Del"), S(),
                  I(57636, "Find...", "Ctrl+F"), I(34029, "Global Find..."), I(57640, "Find Next", "F3"),
                  I(57641, "Replace...", "Ctrl+H"), S(), I(57642, "Select All")}),
      P("&View", {I(32840, "Project Window"), S(), I(32786, "Allocation List"), I(34013, "Strings"),
                  I(32784, "Controller Settings"), I(32788, "Driver Configuration"), I(32787, "IO Configuration"),
                  I(32785, "Project Documentation"), S(), I(59392, "Toolbar"), I(59393, "Status Bar"), S(),
                  I(32843, "Shortcuts"), I(40001, "Catalog"), S(), I(59647, "Message Window"),
                  I(59646, "Project Window"), S(), I(32842, "Properties")}),
      P("&Insert",
        {I(32820, "New Program..."), I(32822, "New CMP..."), I(32821, "New CFM..."), S(),
         P("STL Instruction",
           {I(32916, "STEP"), I(32917, "IF"), I(32918, "THEN"), I(32919, "OTHRW"), I(32921, "SET"),
            I(32922, "RESET"), I(32923, "LOAD"), I(32924, "TO"), I(32925, "AND"), I(32926, "OR"),
            I(32927, "EXOR"), I(32928, "N"), I(32929, "CMP"), I(32930, "CFM"), I(32931, "WITH"),
            I(32932, "JMP TO"), I(32933, "INC"), I(32934, "DEC"), I(32935, "SWAP"), I(32944, "SHIFT"),
            I(32936, "SHL"), I(32937, "SHR"), I(32938, "ROL"), I(32939, "ROR"), I(32940, "INV"),
            I(32941, "CPL"), I(32942, "BID"), I(32943, "DEB"), I(32920, "NOP")}),
         P("LDR Element",
           {I(46630, "Rung (before)", "Ctrl+Shift+W"), I(46631, "Rung (after)", "Ctrl+W"),
            I(46643, "Comment", "Ctrl+M"), S(), I(46560, "Contact", "Ctrl+K"),
            I(46561, "Parallel Contact", "Ctrl+R"),
            P("Compare Box", {I(32951, "<"), I(32952, ">"), I(32953, "="), I(32954, "<>"), I(32955, "<="),
                              I(32956, ">=")}),
            S(), I(46562, "Coil", "Ctrl+L"),
            P("Multi-Bit Operation",
              {I(32924, "TO"), I(32925, "AND"), I(32926, "OR"), I(32927, "EXOR"), I(32935, "SWAP"),
               I(32936, "SHL"), I(32937, "SHR"), I(32938, "ROL"), I(32939, "ROR"), I(32940, "INV"),
               I(32941, "CPL"), I(32942, "BID"), I(32943, "DEB"), I(32947, "*"), I(32948, "/"), I(32949, "+"),
               I(32950, "-")}),
            I(34021, "Counter", "Ctrl+U"), I(34022, "Timer", "Ctrl+T"), I(46569, "Jump", "Ctrl+J"), I(46572, "Return"), S(),
            I(46645, "Negate", "Ctrl+Shift+N"), I(46568, "Set/Reset/Dec/Inc", "Ctrl+Shift+S"), S(),
            I(46565, "Paste after"), I(46566, "Paste below"), I(46567, "Paste above")}),
         I(32825, "Module Call...", "Ctrl+F2"), I(32826, "Operand...", "F2"), S(), I(32823, "Driver..."),
         I(32824, "IO Module...")}),
      P("P&rogram", {I(57600, "New...", "Ctrl+N"), I(57601, "Open...", "Ctrl+O"), S(), I(57603, "Save", "Ctrl+S"),
                     I(57604, "Save As..."), I(32800, "Save All"), S(), I(32801, "Import..."), I(34007, "Export..."),
                     I(32802, "Delete..."), S(), I(32805, "Select for Download"), S(),
                     I(57607, "Print...", "Ctrl+P"), I(57612, "Send Mail"), S(), I(32803, "Compile", "Ctrl+F7")}),
      P("&Online", {I(32850, "Login"), I(32870, "Refresh"), I(34046, "Logout"), S(), I(32854, "Control Panel"),
                    I(32853, "Terminal"), I(32851, "Online Display"), I(32852, "File Transfer"),
                    I(34045, "IO Configuration"), I(34025, "Web Browser"), S(),
                    I(32794, "Download Project", "F5"), I(34001, "Update Project", "Ctrl+F5"),
                    I(32795, "Upload Project"), S(), I(32864, "Editor"), I(32865, "Online"), S(),
                    I(34034, "Breakpoints...", "Alt+F9"), S(), I(32861, "Signed"), I(32862, "Unsigned"),
                    I(32863, "Hexadecimal"), S(), I(32868, "Goto ...", "Ctrl+G"),
                    I(32860, "Change Update Speed...")}),
      P("E&xtras", {I(32771, "Preferences..."), I(32772, "Library..."), S(), I(33037, "(External Tools)"), S(),
                    I(32773, "Configure Tools ...")}),
      P("&Window", {I(57602, "Close"), S(), I(57650, "Cascade"), I(57651, "Tile Horizontal"),
                    I(57652, "Tile Vertical"), I(57649, "Arrange Icons")}),
      P("&Help", {I(57667, "Help Topics"), S(), I(32774, "Tip of the Day"), S(),
                  P("Internet", {I(34051, "Tarvo Software Tools"), I(34052, "QXW Standard"),
                                 I(34053, "Download Area")}),
                  S(), I(57664, "About ZVK")}),
  };
  return menu;
}

// Each key text occurs once, but a command may have several keys: 57634 answers to Ctrl+C and
// Ctrl+Ins, 57643 to Ctrl+Z and Alt+Backspace. Some commands here have no menu item, such as 46563
// on Ctrl+B, so this table cannot be derived from MainMenu(). Only the "Ctrl++" entry sets the
// third field.
const std::vector<Accelerator>& Accelerators() {
  static const std::vector<Accelerator> t = {
      {"Ctrl+A", 57642},        {"Ctrl+B", 46563},       {"Ctrl+C", 57634},     {"Ctrl+F", 57636},
      {"Ctrl+G", 32868},        {"Ctrl+H", 57641},       {"Ctrl+J", 46569},     {"Ctrl+K", 46560},
      {"Ctrl+L", 46562},        {"Ctrl+M", 46643},       {"Ctrl+N", 57600},     {"Ctrl+Shift+N", 46645},
      {"Ctrl+O", 57601},        {"Ctrl+P", 57607},       {"Ctrl+Q", 42011},     {"Ctrl+R", 46561},
      {"Ctrl+S", 57603},        {"Ctrl+Shift+S", 46568}, {"Ctrl+T", 34022},     {"Ctrl+U", 34021},
      {"Ctrl+V", 57637},        {"Ctrl++", 46571, true}, {"Alt+Backspace", 57643}, {"Shift+Del", 57635},
      {"F1", 57670},            {"Shift+F1", 57669},     {"F10", 34040},        {"Ctrl+F10", 34038},
      {"F11", 34039},           {"F12", 34010},          {"F2", 32826},         {"Ctrl+F2", 32825},
      {"F3", 57640},            {"Alt+F3", 57636},       {"F4", 34009},         {"F5", 32794},
      {"Ctrl+F5", 34001},       {"F6", 57680},           {"Shift+F6", 57681},   {"F7", 32791},
      {"Ctrl+F7", 32803},       {"Alt+F7", 32783},       {"Alt+F9", 34034},     {"Ctrl+Ins", 57634},
      {"Shift+Ins", 57637},     {"Alt+Return", 32842},   {"Ctrl+W", 46631},     {"Ctrl+Shift+W", 46630},
      {"Ctrl+X", 57635},        {"Ctrl+Y", 57644},       {"Ctrl+Z", 57643},
  };
  return t;
}

// The buttons stand in the order of the list, and a 0 is no command but a break between two
// groups. Whoever looks up a caption or an icon has to pass over the zeros first.
const std::vector<unsigned>& ToolbarButtons(unsigned resource) {
  static const std::vector<unsigned> main = {57600, 57601, 57603, 32800, 0,     57632, 57635, 57634, 57637,
                                             0,     57643, 57644, 0,     57636, 34029, 0,     46570, 0,
                                             32803, 32791, 32790, 0,     32794, 0,     32854, 32851, 32853,
                                             32852, 34045, 34025, 0,     57607, 0,     57669};
  // Follows the order of the STL Instruction popup, with 32944 between 32935 and 32936 and 32920
  // after 32943. The two comment commands and 32826 are added at the end, and there are no breaks.
  static const std::vector<unsigned> stl = {32916, 32917, 32918, 32919, 32921, 32922, 32923, 32924,
                                            32925, 32926, 32927, 32928, 32929, 32930, 32931, 32932,
                                            32933, 32934, 32935, 32944, 32936, 32937, 32938, 32939,
                                            32940, 32941, 32942, 32943, 32920, 32945, 32946, 32826};
  // 46563 and 46571 are single buttons where the LDR Element menu has the popups Compare Box and
  // Multi-Bit Operation; their captions come from BarOnlyCaption().
  static const std::vector<unsigned> ldr = {46630, 46631, 46643, 0,     46560, 46561, 46563, 0,     46562, 46571,
                                            34021, 34022, 32825, 46569, 0,     46645, 46568, 0,     32826};
  // Static like the others, because the function returns a reference: a temporary empty list would
  // be gone before the caller could read it.
  static const std::vector<unsigned> none;
  switch (resource) {
    case 128:
      return main;
    // Three resources share one list, so an edit to it changes all three bars.
    case 161:
    case 162:
    case 549:
      return stl;
    case 163:
      return ldr;
    default:
      return none;
  }
}

// Gives a caption to bar buttons that have no item in MainMenu() to take it from. An id without a
// case here, such as 57600, yields an empty string, which tells the caller to look for the text in
// the menu instead.
std::string BarOnlyCaption(unsigned command) {
  switch (command) {
    case 32945:
      return "\"";  // insert comment
    case 32946:
      return "\"\"";  // insert long comment
    case 46563:
      return "Compare Box";
    case 46571:
      return "Multi-Bit Operation";
    case 57669:
      return "Help";
    default:
      return {};
  }
}

// Names with the "zvk-" prefix are the program's own; the others are common desktop theme names.
// Two commands may share a picture, as 32870 and 42011 do. The result is null for a command
// without one, for example the STL instructions from 32916 on, so callers must test it before
// making a string of it. The names are literals and need no copy.
const char* CommandIcon(unsigned command) {
  static const std::map<unsigned, const char*> icons = {
      // main tool bar
      {57600, "document-new"}, {57601, "document-open"}, {57603, "document-save"}, {32800, "zvk-save-all"},
      {57632, "edit-delete"}, {57635, "edit-cut"}, {57634, "edit-copy"}, {57637, "edit-paste"},
      {57643, "edit-undo"}, {57644, "edit-redo"}, {57636, "edit-find"}, {34029, "zvk-find-global"},
      {32803, "zvk-compile"}, {32791, "zvk-make"}, {32790, "zvk-build"}, {32794, "zvk-download"},
      {32854, "zvk-control-panel"}, {32851, "zvk-online-display"}, {32853, "utilities-terminal"},
      {32852, "zvk-file-transfer"}, {34045, "zvk-io-config"}, {34025, "web-browser"}, {57607, "document-print"},
      {57669, "zvk-help-context"},
      // LDR shortcuts
      {46630, "zvk-ldr-rung-before"}, {46631, "zvk-ldr-rung-after"}, {46643, "zvk-ldr-comment"},
      {46560, "zvk-ldr-contact"}, {46561, "zvk-ldr-parallel"}, {46563, "zvk-ldr-compare"}, {46562, "zvk-ldr-coil"},
      {46571, "zvk-ldr-multibit"}, {34021, "zvk-ldr-counter"}, {34022, "zvk-ldr-timer"},
      {32825, "zvk-module-call"}, {46569, "zvk-ldr-jump"}, {46645, "zvk-ldr-negate"},
      {46568, "zvk-ldr-set-reset"}, {32826, "zvk-operand"},
      // the online windows' program state buttons and the refresh
      {34010, "media-playback-start"}, {34011, "media-playback-stop"}, {34012, "media-playback-pause"},
      {32870, "view-refresh"}, {42011, "view-refresh"},
      // the IO configuration window
      {40010, "preferences-system"}, {40009, "zvk-trace"}, {40011, "zvk-compare"}};
  // The map is const, so find() is used: operator[] would not compile, and on a map that could
  // change it would add a null entry for each unknown id.
  auto it = icons.find(command);
  return it == icons.end() ? nullptr : it->second;
}

// Turns a menu command into the keyword index that editors::StlKeywordDisplay expects, so the
// numbers must follow the editors' keyword table and not the order of the ids: 32916 is 28 while
// 32943 is 0. The 29 commands cover 0 to 28 once each. Since 0 is a real keyword, a missing
// command is -1 and callers must test for less than zero.
int StlCommandKeyword(unsigned command) {
  static const std::map<unsigned, int> pos = {
      {32916, 28}, {32917, 10}, {32918, 24}, {32919, 23}, {32920, 27}, {32921, 13}, {32922, 14}, {32923, 19},
      {32924, 15}, {32925, 12}, {32926, 16}, {32927, 9},  {32928, 17}, {32929, 25}, {32930, 22}, {32931, 18},
      {32932, 26}, {32933, 21}, {32934, 20}, {32935, 8},  {32936, 7},  {32937, 6},  {32938, 5},  {32939, 4},
      {32940, 3},  {32941, 2},  {32942, 1},  {32943, 0},  {32944, 11}};
  auto it = pos.find(command);
  return it == pos.end() ? -1 : it->second;
}

// The words come from the editors' keyword table, so an inserted instruction is spelled in the
// notation the caller chose, whatever the menu item says. A command that is no STL instruction
// gives an empty string.
std::string StlCommandText(unsigned command, int notation, bool elseOthrw) {
  int k = StlCommandKeyword(command);
  if (k < 0) return {};
  std::string s(editors::StlKeywordDisplay(notation, k, elseOthrw));
  // This one instruction is two keywords, "JMP TO" in the menu, while the table holds only index
  // 26 for it. The second word is fetched with the same notation, so both halves match.
  if (command == 32932) s += " " + std::string(editors::StlKeywordDisplay(notation, editors::kKwTo, elseOthrw));
  return s;
}

// An entry's id is the first id plus its position, so the third window gets kOnlineDisplayFirst +
// 2. A handler can subtract the first id to find the window again, as long as the list still has
// the same order.
std::vector<OnlineDisplayEntry> OnlineDisplayMenu(const std::vector<OnlineDisplayInfo>& windows) {
  std::vector<OnlineDisplayEntry> out;
  // Windows past the limit get no entry, which keeps the ids inside the range set aside for them.
  for (std::size_t k = 0; k < windows.size() && k < kMaxOnlineDisplayEntries; ++k) {
    std::string text = windows[k].pageCaption;
    // A page "Inputs" with first operand "I0" reads "Inputs I0"; without an operand the caption
    // stands alone, with no trailing blank.
    if (!windows[k].firstOperand.empty()) text += " " + windows[k].firstOperand;
    out.push_back({cmd::kOnlineDisplayFirst + static_cast<unsigned>(k), std::move(text)});
  }
  return out;
}

}  // namespace ws
