// The table of readers (core/tests/support/readers.md) held against the code. Every call outside
// platform/ that reads, writes, copies, renames or removes a file carries "// file-io: Function" on
// its line or on the line right above, naming the function it is in; that function has a row in
// the table with its source file. Every function a row names is still defined in its file, with a
// marked call. The folder of the sources is the program's argument, so the check runs on any tree.
#include <gtest/gtest.h>

#include "program_sources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Filled by main from the first argument. Check reads it too, to open the text of a platform file
// a row names, so it has to be set before such a row is checked.
std::string g_root;  // the source folder given on the command line

// ---- the sources -------------------------------------------------------------------------------

// The text of a source with comments and the insides of literals blanked (the lines stay where
// they are), and the comment text of each line apart.
struct Lexed {
  // Entry i of code and entry i of comment belong to the same source line, so a marker found in
  // one can be matched with a call found in the other by index alone.
  std::vector<std::string> code;
  std::vector<std::string> comment;
};

// A state machine over the characters with one character of lookahead. Literals and block comments
// are replaced by blanks, so braces, parentheses and call names inside them cannot mislead Scan,
// which counts braces and searches for names.
Lexed Lex(const std::string& text) {
  Lexed out;
  std::string code, comment;
  enum { kCode, kLine, kBlock, kString, kChar, kRaw } state = kCode;
  // The exact text that closes the raw string being read. For R"x(a)x" it is )x", built from the
  // delimiter between the quote and the parenthesis.
  std::string rawEnd;
  auto endLine = [&] {
    out.code.push_back(code);
    out.comment.push_back(comment);
    code.clear();
    comment.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char n = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\n') {
      // A line break ends a line comment only. Block comments and raw strings carry their state
      // into the next line, while endLine still closes the current entry, which keeps the line
      // numbers right.
      if (state == kLine) state = kCode;
      endLine();
      continue;
    }
    switch (state) {
      case kCode:
        if (c == '/' && n == '/') {
          state = kLine;
          ++i;
        } else if (c == '/' && n == '*') {
          state = kBlock;
          code += "  ";
          ++i;
        } else if (c == 'R' && n == '"' && (code.empty() || !(std::isalnum(static_cast<unsigned char>(code.back())) || code.back() == '_'))) {
          // An R right after an identifier character is the end of a longer name, not a raw
          // string's prefix, hence the look at the last character of code.
          const std::size_t open = text.find('(', i + 2);
          if (open == std::string::npos) {
            code += c;
            break;
          }
          rawEnd = ")" + text.substr(i + 2, open - i - 2) + "\"";
          state = kRaw;
          code += "R\"";
          // The delimiter and the parenthesis are passed over here; the loop's own step then lands
          // on the first character of the contents.
          i = open;
        } else if (c == '"') {
          state = kString;
          // The quotes themselves stay in the code. Scan recognizes extern "C" by them, with a
          // blank where the C was.
          code += c;
        } else if (c == '\'' && !(code.size() && std::isxdigit(static_cast<unsigned char>(code.back())) && std::isdigit(static_cast<unsigned char>(n)))) {
          // A quote between a hex digit and a decimal digit, as in 1'000, is a digit separator and
          // stays plain code. Taken for a character literal it would blank the code after it.
          state = kChar;
          code += c;
        } else {
          code += c;
        }
        break;
      case kLine:
        comment += c;
        break;
      case kBlock:
        if (c == '*' && n == '/') {
          state = kCode;
          code += "  ";
          ++i;
        } else {
          comment += c;
          code += ' ';
        }
        break;
      case kString:
      case kChar:
        if (c == '\\') {
          // The escaped character is consumed together with its backslash, so an escaped quote
          // does not close the literal.
          code += "  ";
          ++i;
        } else if (c == (state == kString ? '"' : '\'')) {
          state = kCode;
          code += c;
        } else {
          code += ' ';
        }
        break;
      case kRaw:
        // The whole ending is compared, so a lone parenthesis or quote inside the raw string does
        // not close it.
        if (text.compare(i, rawEnd.size(), rawEnd) == 0) {
          code += '"';
          i += rawEnd.size() - 1;
          state = kCode;
        } else {
          code += ' ';
        }
        break;
    }
  }
  // The last line may have no line break after it; a text that does end in one gets an empty last
  // entry.
  endLine();
  // Preprocessor lines are no code.
  bool continued = false;
  for (std::string& l : out.code) {
    const auto first = l.find_first_not_of(" \t");
    // A directive continued by a backslash takes the next line with it. Blanking these lines keeps
    // the braces of a macro's body out of the scope count and its calls out of the result, while
    // comments on them are kept apart in out.comment.
    const bool directive = continued || (first != std::string::npos && l[first] == '#');
    continued = directive && !l.empty() && l.back() == '\\';
    if (directive) l.assign(l.size(), ' ');
  }
  return out;
}

// The calls the table is about, as they are written outside the platform.
struct CallPattern {
  // Goes into the messages as it stands, so it reads as the subject of "without a marker".
  const char* what;
  std::regex re;
};

// The regular expressions are built once, at the first call. Several start with a group such as
// (?:^|[^\w.>:]), which refuses member calls like x.ReadFile( or x->ReadFile(. There is no
// lookbehind in this syntax, so the character before the name is part of the match and the match
// may start one column early.
const std::vector<CallPattern>& CallPatterns() {
  static const std::vector<CallPattern> p = [] {
    const auto rx = [](const char* s) { return std::regex(s); };
    return std::vector<CallPattern>{
        {"ReadFileContent", rx(R"(\bReadFileContent\s*\()")},
        {"ReadFile", rx(R"((?:\bplat::|(?:^|[^\w.>:]))ReadFile\s*\()")},
        {"a profile read", rx(R"(\bGetProfile(?:StringBuf|String|Int|Keys|Sections|SectionValues|Section)\s*\()")},
        {"a profile write", rx(R"(\b(?:WriteProfile(?:SectionAndString|String|Section)|ProfileTextWithSection)\s*\()")},
        {"a profile load", rx(R"(\bProfile::(?:Read|Load)\s*\()")},
        {"WriteFileAtomic", rx(R"(\bWriteFileAtomic\s*\()")},
        {"ReadingFile", rx(R"(\bReadingFile\b)")},
        {"ReplacementFile", rx(R"(\bReplacementFile\b)")},
        {"a copy", rx(R"(\b(?:CopyFile\w*|copy_file|copy_symlink|KeepOriginal)\s*\(|\b(?:fs|filesystem)::copy\s*\(|(?:^|[^\w.>])::link\s*\()")},
        {"a rename", rx(R"((?:^|[^\w.>:]|std::|::|\bfs::|filesystem::)rename(?:at)?\s*\()")},
        {"a remove", rx(R"((?:^|[^\w.>:]|std::|::)(?:remove|unlink|unlinkat|rmdir)\s*\(|\b(?:fs|filesystem|QFile|QDir)::remove(?:_all)?\s*\()")},
        {"fopen", rx(R"(\b(?:fopen|freopen)\s*\()")},
        {"a file stream", rx(R"(\b(?:std::)?(?:ifstream|ofstream|fstream)\b)")},
        {"QFile", rx(R"(\bQFile\b)")},
        {"open", rx(R"((?:^|[^\w.>])::(?:open|openat|creat)\s*\(|\b(?:mkstemp|mkostemp)\s*\()")},
        {"mmap", rx(R"(\bmmap\s*\()")},
        {"a folder listing", rx(R"(\b(?:opendir|scandir|nftw)\s*\(|\b(?:recursive_)?directory_iterator\s*\()")},
    };
  }();
  return p;
}

// std::remove over a range is the algorithm, not a file's removal.
bool RangeRemove(const std::string& line, std::size_t at) {
  // The first comma at depth 1 decides. In remove(v.begin(), v.end(), 0) the inner parentheses go
  // to depth 2 and back, then the comma is met at depth 1: a range. In remove(p.c_str()) the depth
  // falls to 0 first: a file. When the call runs on past the line, a "begin" in the rest of it
  // stands for a range.
  const auto open = line.find('(', at);
  if (open == std::string::npos) return false;
  int depth = 0;
  for (std::size_t i = open; i < line.size(); ++i) {
    if (line[i] == '(') ++depth;
    if (line[i] == ')' && --depth == 0) return false;
    if (line[i] == ',' && depth == 1) return true;
  }
  return line.find("begin", open) != std::string::npos;
}

struct Call {
  // Scan keeps at most one call for a line, so one marker is enough for a line with several.
  int line = 0;         // 1-based
  std::string what;     // the kind of call
  std::string function; // the function it is in, as written at its definition ("" when none was found)
  std::string marker;   // the name the marker gives ("" when there is none)
};

struct Scanned {
  std::vector<Call> calls;
  // Spelled as Call::function is: with the enclosing classes, without the namespaces.
  std::set<std::string> functions;        // defined in the file
  std::map<std::string, int> markers;     // the names the markers give -> first line (a member's
                                          // calls, a stream's reads, are marked where they are made)
};

std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool IdChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The name a function header defines ("Class::Name", "Name"); empty when it defines none.
std::string DefinedName(const std::string& header, std::size_t* paramsEnd) {
  // Depth inside template arguments. In "std::map<int, std::string> T::Names() const" the < after
  // map raises it to 1 and the > brings it back to 0; the first parenthesis met at depth 0 opens
  // the parameters, and the name before it is T::Names. Without the count,
  // std::function<void(int)> as a return type would give void as the name.
  int angle = 0;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const char c = header[i];
    if (c == '<') {
      std::size_t j = i;
      while (j > 0 && header[j - 1] == ' ') --j;
      // A < opens template arguments only after a name; the one in operator< belongs to the
      // operator's name and must not raise the depth, or the parameters would never be seen at
      // depth 0.
      const bool afterName = j > 0 && (IdChar(header[j - 1]));
      const bool isOperator = j >= 8 && header.compare(j - 8, 8, "operator") == 0;
      if (afterName && !isOperator) ++angle;
    } else if (c == '>' && angle > 0) {
      --angle;
    } else if (c == '(' && angle == 0) {
      // From the parenthesis back over blanks to the end of the name, then back over identifier
      // characters, colons and ~ to its start, so qualified names and destructors come out whole.
      std::size_t e = i;
      while (e > 0 && header[e - 1] == ' ') --e;
      std::size_t b = e;
      while (b > 0 && (IdChar(header[b - 1]) || header[b - 1] == ':' || header[b - 1] == '~')) --b;
      std::string name = header.substr(b, e - b);
      const std::string last = name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1);
      // The parentheses of an attribute or a return type's decltype are not the parameters.
      if (last.empty() || last == "__attribute__" || last == "alignas" || last == "decltype" || last == "noexcept" ||
          std::isdigit(static_cast<unsigned char>(last[0]))) {
        // Runs to the matching closing parenthesis, after which the search goes on:
        // __attribute__((noinline)) void F() still gives F.
        int depth = 0;
        for (; i < header.size(); ++i) {
          if (header[i] == '(') ++depth;
          if (header[i] == ')' && --depth == 0) break;
        }
        continue;
      }
      // A control statement's header defines nothing; the empty result makes Scan open a plain
      // block.
      if (last == "if" || last == "for" || last == "while" || last == "switch" || last == "return" || last == "sizeof")
        return {};
      int depth = 0;
      // k ends on the parenthesis that closes the parameters, or at the header's size when none
      // does. HasInitializers starts right after it and then finds nothing in the second case.
      std::size_t k = i;
      for (; k < header.size(); ++k) {
        if (header[k] == '(') ++depth;
        if (header[k] == ')' && --depth == 0) break;
      }
      if (paramsEnd) *paramsEnd = k;
      return name;
    }
  }
  return {};
}

// Whether the text after a function's parameters starts a constructor's member initializers.
bool HasInitializers(const std::string& header, std::size_t paramsEnd) {
  // A single colon after the parameters is what counts; a double one is skipped as a pair, so "->
  // std::string" is no initializer list.
  for (std::size_t i = paramsEnd + 1; i < header.size(); ++i) {
    if (header[i] != ':') continue;
    if (i + 1 < header.size() && header[i + 1] == ':') {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

// Searched in the comment text, where Lex has already dropped the slashes. The group takes a
// qualified name such as Doc::Save up to the first character that cannot belong to it.
const std::regex& MarkerRe() {
  static const std::regex r(R"(file-io:\s*([A-Za-z_~][\w:~]*))");
  return r;
}

// Two passes over the lexed lines. The first notes which line carries which marker; the second
// walks the code character by character, keeps a stack of the open braces and the text before
// each, and so knows at every column which function a call pattern's match lies in.
Scanned Scan(const std::string& text) {
  const Lexed lx = Lex(text);
  Scanned out;
  std::vector<std::string> markerOf(lx.code.size());
  for (std::size_t i = 0; i < lx.comment.size(); ++i) {
    std::smatch m;
    if (std::regex_search(lx.comment[i], m, MarkerRe())) {
      markerOf[i] = m[1];
      // emplace leaves an existing entry alone, so a name marked several times keeps its first
      // line.
      out.markers.emplace(m[1], static_cast<int>(i + 1));
    }
  }

  // kContainer is a namespace, an extern block or a type, where definitions may stand; kInit is
  // the brace of a member initializer such as a_{a}; kBlock is any other brace, including all
  // those inside a function.
  enum Kind { kContainer, kFunction, kBlock, kInit };
  struct Scope {
    Kind kind;
    std::string name;  // a class's name, a function's name
  };
  std::vector<Scope> stack;
  // What has been read since the last definition or declaration ended, outside function bodies. At
  // an opening brace it tells what the brace opens.
  std::string header;
  std::string pendingFunction;  // a constructor whose member initializers are being read
  // Looks through the blocks around a place, so a call in a lambda or a loop is counted for the
  // function that holds it. Inside a function only kBlock is pushed, so the stack has one
  // kFunction at most.
  auto inFunction = [&]() -> const Scope* {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if (it->kind == kFunction) return &*it;
    return nullptr;
  };
  // Namespaces are pushed with an empty name and so drop out: Save in class Doc in namespace a
  // becomes Doc::Save.
  auto classPrefix = [&] {
    std::string p;
    for (const Scope& s : stack)
      if (s.kind == kContainer && !s.name.empty()) p += s.name + "::";
    return p;
  };
  static const std::regex nsRe(R"((?:^|\s)namespace\b[^(]*$)");
  // The pair of quotes holds only blanks here, since Lex has emptied the literal.
  static const std::regex externRe(R"(^extern\s+"\s*"$)");
  // Taken out before classRe looks, or "template <class T> struct Box" would be read as a class
  // named T.
  static const std::regex templateRe(R"(\btemplate\s*<[^{}]*>)");
  static const std::regex classRe(R"((?:^|[\s:])(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)?)");

  for (std::size_t ln = 0; ln < lx.code.size(); ++ln) {
    const std::string& line = lx.code[ln];
    // The calls of this line, by where they start.
    std::vector<std::pair<std::size_t, const char*>> hits;
    // Most lines name none of the calls: a cheap look first, the patterns only where one may be.
    static const char* const kWords[] = {"Read", "Profile", "Write", "Replacement", "Copy", "copy", "rename", "remove",
                                         "unlink", "rmdir", "open", "stream", "QFile", "mmap", "dir", "nftw", "link",
                                         "Keep", "mkstemp", "mkostemp", "creat"};
    // A new entry in CallPatterns needs one of its words in this list too; without it the lines
    // that hold only that call are skipped before the pattern is tried.
    const bool maybe = std::any_of(std::begin(kWords), std::end(kWords),
                                   [&](const char* w) { return line.find(w) != std::string::npos; });
    for (const CallPattern& p : CallPatterns()) {
      if (!maybe) break;
      for (auto it = std::sregex_iterator(line.begin(), line.end(), p.re); it != std::sregex_iterator(); ++it) {
        const std::size_t at = static_cast<std::size_t>(it->position());
        const std::string text = it->str();
        // fs::remove(p, ec) has a comma at depth 1 as well, so a name qualified by something other
        // than std is not put to RangeRemove. The next test does the same for std::remove. A range
        // is passed over with continue, so a real removal later on the line is still found.
        if (text.find("remove") != std::string::npos && text.find("::remove") == std::string::npos && RangeRemove(line, at))
          continue;
        if (text.find("std::remove") != std::string::npos && RangeRemove(line, at)) continue;
        hits.emplace_back(at, p.what);
        break;  // one of a kind per line is enough to ask for the marker
      }
    }
    // In column order, so the walk below can take them up one after the other as it reaches them.
    std::sort(hits.begin(), hits.end());
    std::size_t nextHit = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
      while (nextHit < hits.size() && hits[nextHit].first == i) {
        // The stack stands as it was at this column, so a body that opens earlier on the same line
        // already counts.
        const Scope* f = inFunction();
        if (f) {  // outside a function body it is a declaration
          Call call;
          call.line = static_cast<int>(ln + 1);
          call.what = hits[nextHit].second;
          call.function = f->name;
          call.marker = !markerOf[ln].empty() ? markerOf[ln] : (ln > 0 ? markerOf[ln - 1] : std::string());
          if (out.calls.empty() || out.calls.back().line != call.line) out.calls.push_back(call);
        }
        ++nextHit;
      }
      if (i == line.size()) break;
      const char c = line[i];
      // True where a definition may begin: at file level, in a container, or among member
      // initializers. Elsewhere braces are only counted and no header is gathered.
      const bool outside = inFunction() == nullptr && (stack.empty() || stack.back().kind != kBlock);
      if (c == '{') {
        if (!outside) {
          stack.push_back({kBlock, {}});
          continue;
        }
        // Inside a constructor's initializer list a brace either initializes a member or opens the
        // body. After a name or a > it initializes; after anything else it is the body. For
        // "Doc::Doc(int a) : a_{a}, b_(2) {" the first brace follows a_ and becomes kInit, the
        // second follows a parenthesis and becomes the function.
        if (!pendingFunction.empty()) {
          std::string t = Trim(header);
          const char prev = t.empty() ? ' ' : t.back();
          if (IdChar(prev) || prev == '>') {
            stack.push_back({kInit, {}});
          } else {
            stack.push_back({kFunction, pendingFunction});
            out.functions.insert(pendingFunction);
            pendingFunction.clear();
            header.clear();
          }
          continue;
        }
        const std::string h = Trim(header);
        const std::string bare = std::regex_replace(h, templateRe, " ");
        std::smatch m;
        if (std::regex_search(h, nsRe) || std::regex_search(h, externRe)) {
          stack.push_back({kContainer, {}});
        } else if (h.find('(') == std::string::npos && std::regex_search(bare, m, classRe)) {
          // An unnamed struct or union is pushed with an empty name and adds nothing to the
          // prefix.
          stack.push_back({kContainer, m[1].matched ? m[1].str() : std::string()});
        } else if (std::size_t end = 0; h.find('(') != std::string::npos && !(h.find('=') != std::string::npos && h.find('=') < h.find('('))) {
          // Only headers with no = before the first parenthesis come here: "void F(int a = 0)"
          // does, "auto x = f(1)" does not and becomes a block.
          std::string name = DefinedName(h, &end);
          if (name.empty()) {
            stack.push_back({kBlock, {}});
          } else {
            // A name written with its class, as in a definition outside it, is taken as it stands;
            // a bare one gets the classes around it.
            if (name.find("::") == std::string::npos) name = classPrefix() + name;
            // The colon has to be checked before the last character is: "T::Names() const" also
            // ends in an identifier, yet its brace opens the body.
            if (HasInitializers(h, end)) {
              const char prev = h.back();
              if (IdChar(prev) || prev == '>') {
                pendingFunction = name;
                stack.push_back({kInit, {}});
                // Leaves the header uncleared, since the rest of the initializer list is added to
                // it and its end decides about the next brace.
                continue;
              }
            }
            stack.push_back({kFunction, name});
            out.functions.insert(name);
          }
        } else {
          stack.push_back({kBlock, {}});
        }
        header.clear();
      } else if (c == '}') {
        const bool init = !stack.empty() && stack.back().kind == kInit;
        // A closing brace too many leaves the stack empty instead of popping from nothing.
        if (!stack.empty()) stack.pop_back();
        if (init) {
          // Stands for the closed initializer, so that in ": a_{a} {" the next brace is seen after
          // a } and not after a name, and is taken for the body.
          header += "{}";
        } else if (inFunction() == nullptr) {
          header.clear();
        }
      } else if (c == ';') {
        // A declaration ends here without having opened a brace, so its text must not run into the
        // next definition's header.
        if (outside && pendingFunction.empty()) header.clear();
      } else if (outside) {
        header += c;
      }
    }
    // A line break separates words as a blank does; a return type on its own line would otherwise
    // grow into the name below it.
    if (inFunction() == nullptr) header += ' ';
  }
  return out;
}

// ---- the table ---------------------------------------------------------------------------------

struct Row {
  // Counted from 1 in the table's text, for the messages.
  int line = 0;
  std::vector<std::pair<std::string, std::string>> readers;  // function, source file
  std::string fault;  // why the row cannot be read, if it cannot
};

// The dot before the extension keeps paths and function names apart, as IsFunctionName accepts no
// dot. A backticked text that is neither is ignored by ReadRow.
bool IsSourcePath(const std::string& s) {
  static const std::regex r(R"(^[\w./+-]+\.(cpp|h|hpp|cc)$)");
  return std::regex_match(s, r);
}

bool IsFunctionName(const std::string& s) {
  static const std::regex r(R"(^[A-Za-z_~][\w~]*(::[A-Za-z_~][\w~]*)*$)");
  return std::regex_match(s, r);
}

// The reader column: backticked function names, each followed (later in the cell) by the source file
// it is defined in; a bare file name is in the folder of the path before it. Names in parentheses
// are what the reader calls and are not read here.
Row ReadRow(const std::string& cell, int line) {
  Row row;
  row.line = line;
  // The functions named since the last source file; the next file is given to all of them.
  // "`A::Load`/`LoadRead`, `e/src/a.cpp`" yields two pairs.
  std::vector<std::string> pending;
  std::string folder;
  int depth = 0;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const char c = cell[i];
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c != '`') continue;
    const std::size_t end = cell.find('`', i + 1);
    if (end == std::string::npos) break;
    const std::string tok = cell.substr(i + 1, end - i - 1);
    // Moves to the closing backtick, so it is not taken for an opening one and parentheses inside
    // the quoted text do not change the depth.
    i = end;
    if (depth > 0) continue;
    if (IsSourcePath(tok)) {
      std::string path = tok;
      // After `p/ui/icons.cpp` a bare `dib.cpp` becomes p/ui/dib.cpp. The folder starts empty for
      // each row.
      if (tok.find('/') == std::string::npos && !folder.empty()) path = folder + "/" + tok;
      folder = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
      // Only the first fault of a row is kept; the pairs read before and after it still count.
      if (pending.empty() && row.fault.empty()) row.fault = "the file `" + tok + "` follows no function of it";
      for (const std::string& f : pending) row.readers.emplace_back(f, path);
      pending.clear();
    } else if (IsFunctionName(tok)) {
      pending.push_back(tok);
    }
  }
  if (!pending.empty() && row.fault.empty()) row.fault = "`" + pending.front() + "` is followed by no source file";
  return row;
}

std::vector<Row> ReadTable(const std::string& text) {
  std::vector<Row> rows;
  std::istringstream in(text);
  int n = 0;
  for (std::string l; std::getline(in, l);) {
    ++n;
    if (l.rfind("|", 0) != 0) continue;
    // Other headings need no test here: a reader cell without backticks gives neither pairs nor a
    // fault and is dropped below.
    if (l.rfind("|---", 0) == 0 || l.rfind("| file or section |", 0) == 0) continue;
    // The second cell is the reader.
    const auto a = l.find('|', 1);
    if (a == std::string::npos) continue;
    const auto b = l.find('|', a + 1);
    if (b == std::string::npos) continue;
    Row r = ReadRow(l.substr(a + 1, b - a - 1), n);
    if (!r.readers.empty() || !r.fault.empty()) rows.push_back(r);
  }
  return rows;
}

// ---- the check ---------------------------------------------------------------------------------

bool SameFunction(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto tail = [](const std::string& longer, const std::string& shorter) {
    // The shorter name must be preceded by :: in the longer one. Load matches Doc::Load (9
    // characters, "::" at index 3, "Load" at 5) but not Reload.
    return longer.size() > shorter.size() + 2 && longer.compare(longer.size() - shorter.size(), shorter.size(), shorter) == 0 &&
           longer.compare(longer.size() - shorter.size() - 2, 2, "::") == 0;
  };
  return tail(a, b) || tail(b, a);
}

bool UnderPlatform(const std::string& rel) { return rel.rfind("platform/", 0) == 0; }

struct Tree {
  std::map<std::string, Scanned> files;  // by path under the root
};

std::string ReadText(const fs::path& p) { return progsrc::ReadText(p); }

// The program's sources (the platform among them, whose calls are the road itself).
Tree ScanTree(const fs::path& root) {
  Tree t;
  progsrc::ForEachProgramSource(root, [&](const fs::path& rel, const std::string& text) {
    // generic_string writes forward slashes, the form the table's paths and UnderPlatform rely on.
    t.files.emplace(rel.generic_string(), Scan(text));
  });
  return t;
}

// What the table and the code disagree on, a line each: "file:line: in Function: ...".
std::vector<std::string> Check(const Tree& tree, const std::vector<Row>& rows, const std::string& tableName) {
  // First the code is held against the table, then the table against the code. Sources come in
  // path order, then rows in table order, and the tests compare the joined text, so this order is
  // part of the result. A call is reported for its first fault only.
  std::vector<std::string> faults;
  std::set<std::pair<std::string, std::string>> listed;
  for (const Row& r : rows)
    for (const auto& fr : r.readers) listed.insert(fr);
  for (const auto& [path, scan] : tree.files) {
    if (UnderPlatform(path)) continue;
    for (const Call& c : scan.calls) {
      const std::string where = path + ":" + std::to_string(c.line) + ": in " + (c.function.empty() ? "?" : c.function) + ": ";
      if (c.marker.empty()) {
        faults.push_back(where + c.what + " without a \"// file-io: " + (c.function.empty() ? "Function" : c.function) + "\" marker");
        continue;
      }
      if (!c.function.empty() && !SameFunction(c.marker, c.function)) {
        faults.push_back(where + "the marker names " + c.marker + ", not the function the call is in");
        continue;
      }
      if (c.function.empty() && !std::any_of(scan.functions.begin(), scan.functions.end(),
                                             [&](const std::string& f) { return SameFunction(f, c.marker); })) {
        faults.push_back(where + "the marker names " + c.marker + ", which this file does not define");
        continue;
      }
      // Compared letter for letter, unlike the test of the function above: a marker Save inside
      // Doc::Save is accepted there, but then the row has to say Save as well.
      if (!listed.count({c.marker, path}))
        faults.push_back(where + c.what + ": " + tableName + " has no row naming `" + c.marker + "` with `" + path + "`");
    }
  }
  for (const Row& r : rows) {
    const std::string where = tableName + ":" + std::to_string(r.line) + ": ";
    if (!r.fault.empty()) faults.push_back(where + r.fault);
    for (const auto& [function, path] : r.readers) {
      const auto f = tree.files.find(path);
      if (f == tree.files.end()) {
        faults.push_back(where + "in " + function + ": the file " + path + " is not among the sources");
        continue;
      }
      const Scanned& s = f->second;
      const bool defined = std::any_of(s.functions.begin(), s.functions.end(),
                                       [&](const std::string& d) { return SameFunction(d, function); });
      if (UnderPlatform(path)) {
        // Platform files need no markers. A name Scan did not list as a definition passes if its
        // last part, Load for Doc::Load, occurs anywhere in the file's text, which is read again
        // from g_root.
        if (!defined && ReadText(fs::path(g_root) / path).find(function.substr(function.rfind(':') == std::string::npos ? 0 : function.rfind(':') + 1)) == std::string::npos)
          faults.push_back(where + "in " + function + ": " + path + " has no such name");
        continue;
      }
      if (!defined) {
        faults.push_back(where + "in " + function + ": " + path + " defines no such function");
        continue;
      }
      // Any marker with exactly this name in the file will do, whether or not Scan found a call
      // beside it.
      if (!s.markers.count(function))
        faults.push_back(where + "in " + function + ": " + path + " has no call marked \"// file-io: " + function + "\"");
    }
  }
  return faults;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& l : v) s += l + "\n";
  return s;
}

// ---- the tests ---------------------------------------------------------------------------------

TEST(ReadersCheck, CallsAreFoundInTheFunctionTheyAreIn) {
  struct Case {
    const char* source;
    std::vector<std::pair<int, std::string>> calls;  // line, function
  };
  const Case cases[] = {
      {"bool Load(const std::string& p) {\n  auto c = plat::ReadFileContent(p);\n  return true;\n}\n", {{2, "Load"}}},
      {"namespace a {\nclass Doc {\n public:\n  void Save() {\n    if (x) {\n      plat::WriteFileAtomic(p, d);\n    }\n  }\n};\n}\n",
       {{6, "Doc::Save"}}},
      {"Doc::Doc(int a) : a_{a}, b_(2) {\n  std::remove(path.c_str());\n}\n", {{2, "Doc::Doc"}}},
      {"void F() {\n  auto g = [&](int x) {\n    ::unlink(p.c_str());\n  };\n}\n", {{3, "F"}}},
      {"std::map<int, std::string> T::Names() const {\n  std::FILE* f = std::fopen(p, \"rb\");\n}\n", {{2, "T::Names"}}},
      // declarations and the algorithm are no calls; names in comments and texts neither
      {"bool WriteFileAtomic(const std::string& p);\nvoid F() {\n  v.erase(std::remove(v.begin(), v.end(), 0), v.end());\n}\n", {}},
      {"void F() {\n  std::filesystem::remove(p, ec);\n  fs::remove_all(d, ec);\n  std::remove(p.c_str());\n}\n", {{2, "F"}, {3, "F"}, {4, "F"}}},
      {"void F() {\n  // plat::ReadFileContent(p) would read it whole\n  say(\"rename( it\");\n}\n", {}},
      {"void F() {\n  const char* s = R\"(fopen(x))\";\n}\n", {}},
      {"#define X(p) plat::ReadFile(p)\nvoid F() {\n  std::ifstream in(p);\n}\n", {{3, "F"}}},
  };
  for (const Case& c : cases) {
    const Scanned s = Scan(c.source);
    std::vector<std::pair<int, std::string>> got;
    // The kind of call and the marker are left out: these cases are about place and function only.
    for (const Call& call : s.calls) got.emplace_back(call.line, call.function);
    EXPECT_EQ(got, c.calls) << c.source;
  }
}

// The row is the third line of the small table, hence t.md:3 in the expected faults. Sources and
// table both go through the real Scan, ReadTable and Check, so the wording of the messages is held
// here too.
TEST(ReadersCheck, AReadWithoutItsMarkerOrRowIsNamedWithFileLineAndFunction) {
  const std::string table =
      "| file | reader | whole | sees | rows |\n"
      "|---|---|---|---|---|\n"
      "| a file | `Load` (`ReadFileContent`), `core/src/a.cpp` | x | y | z |\n";
  struct Case {
    const char* source;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      {"void Load() {\n  // file-io: Load\n  auto c = plat::ReadFileContent(p);\n}\n", {}},
      {"void Load() {\n  auto c = plat::ReadFileContent(p);  // file-io: Load\n}\n", {}},
      {"void Load() {\n  auto c = plat::ReadFileContent(p);\n}\n",
       {"core/src/a.cpp:2: in Load: ReadFileContent without a \"// file-io: Load\" marker",
        "t.md:3: in Load: core/src/a.cpp has no call marked \"// file-io: Load\""}},
      {"void Load() {\n  // file-io: Load\n  auto c = plat::ReadFileContent(p);\n}\nvoid Other() {\n  // file-io: Other\n  std::ifstream in(p);\n}\n",
       {"core/src/a.cpp:7: in Other: a file stream: t.md has no row naming `Other` with `core/src/a.cpp`"}},
      {"void Load() {\n  // file-io: Load\n  auto c = plat::ReadFileContent(p);\n}\nvoid Other() {\n  // file-io: Load\n  ::unlink(p);\n}\n",
       {"core/src/a.cpp:7: in Other: the marker names Load, not the function the call is in"}},
      {"void Loaded() {\n  // file-io: Loaded\n  auto c = plat::ReadFileContent(p);\n}\n",
       {"core/src/a.cpp:3: in Loaded: ReadFileContent: t.md has no row naming `Loaded` with `core/src/a.cpp`",
        "t.md:3: in Load: core/src/a.cpp defines no such function"}},
      // a marker two lines above is not the call's
      {"void Load() {\n  // file-io: Load\n\n  auto c = plat::ReadFileContent(p);\n}\n",
       {"core/src/a.cpp:4: in Load: ReadFileContent without a \"// file-io: Load\" marker"}},
  };
  for (const Case& c : cases) {
    Tree t;
    t.files.emplace("core/src/a.cpp", Scan(c.source));
    EXPECT_EQ(Joined(Check(t, ReadTable(table), "t.md")), Joined(c.faults)) << c.source;
  }
}

// Covers several functions before one file, a bare file name taking the folder before it, names in
// parentheses left unread, and both faults a row can have.
TEST(ReadersCheck, TheReaderColumnPairsEachFunctionWithItsFile) {
  struct Case {
    const char* cell;
    std::vector<std::pair<std::string, std::string>> readers;
    std::string fault;
  };
  const Case cases[] = {
      {" `CProject::Open` (`ReadFileContent`, `IsProfileText`), `core/src/project.cpp` ",
       {{"CProject::Open", "core/src/project.cpp"}}, ""},
      {" `A::Load`/`LoadRead`, `e/src/a.cpp`; `B::Load`, `e/src/b.cpp` ",
       {{"A::Load", "e/src/a.cpp"}, {"LoadRead", "e/src/a.cpp"}, {"B::Load", "e/src/b.cpp"}}, ""},
      {" `Icon`, `p/ui/icons.cpp`, `Pic`, `dib.cpp` ", {{"Icon", "p/ui/icons.cpp"}, {"Pic", "p/ui/dib.cpp"}}, ""},
      {" the cross reference, `make/src/xref.cpp` ", {}, "the file `make/src/xref.cpp` follows no function of it"},
      {" `Load` ", {}, "`Load` is followed by no source file"},
      {" — ", {}, ""},
  };
  for (const Case& c : cases) {
    const Row r = ReadRow(c.cell, 1);
    EXPECT_EQ(r.readers, c.readers) << c.cell;
    EXPECT_EQ(r.fault, c.fault) << c.cell;
  }
}

TEST(ReadersTable, EveryFileCallOfTheProgramHasItsRowAndEveryRowItsFunction) {
  ASSERT_FALSE(g_root.empty()) << "the source folder is the argument of this program";
  const fs::path root = g_root;
  const fs::path table = root / "core/tests/support/readers.md";
  ASSERT_TRUE(fs::is_regular_file(table)) << table;
  const Tree tree = ScanTree(root);
  std::size_t calls = 0;
  for (const auto& [path, s] : tree.files) calls += s.calls.size();
  // These two floors catch a wrong folder, or patterns that stopped matching: with no calls found,
  // the first half of Check would have nothing to complain about.
  EXPECT_GT(tree.files.size(), 100u) << "the sources were not found under " << root;
  EXPECT_GT(calls, 100u) << "no file calls were found under " << root;
  const std::vector<std::string> faults = Check(tree, ReadTable(ReadText(table)), "core/tests/support/readers.md");
  EXPECT_TRUE(faults.empty()) << faults.size() << " disagreements of the code and the table of readers:\n"
                              << Joined(faults)
                              << "Mark each call with \"// file-io: <the function it is in>\" and give that function\n"
                                 "its row (the reader column: `Function`, `its/source/file.cpp`).";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Read after InitGoogleTest, which takes its own flags out of argv, so the first argument left
  // is the folder.
  if (argc > 1) g_root = argv[1];
  return RUN_ALL_TESTS();
}
