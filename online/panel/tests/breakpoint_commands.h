// The breakpoint commands the tests give a simulated controller that has none of its own.
#pragma once
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/controller.h"

namespace {

// The controller's breakpoint commands where the simulated controller has none of its own.
inline void BreakpointCommands(sim::Controller& c) {
  std::size_t n = 0;
  if (c.Commands().Find("BRL", &n) && n == 3) return;
  struct Entry {
    int p, s, f;
  };
  auto list = std::make_shared<std::vector<Entry>>();
  auto parse = [](std::string_view a, Entry& e) {
    return std::sscanf(std::string(a).c_str(), "%d,%d,%d", &e.p, &e.s, &e.f) == 3;
  };
  auto joined = [&c](sim::Handler h) {
    return [&c, h](sim::Request& r) {
      const auto semi = r.command.find(';');
      if (semi == std::string_view::npos) return h(r);
      const std::string first(r.command.substr(0, semi)), rest(r.command.substr(semi + 1));
      auto a = c.Execute(r.transport, first);
      if (a.kind == sim::Reply::Kind::Error) return a;
      return c.Execute(r.transport, rest);
    };
  };
  c.Commands().Register("BRS", joined([list, parse](sim::Request& r) {
    Entry e;
    if (!parse(r.args, e)) return sim::Reply::Fail("Syntax error");
    list->push_back(e);
    return sim::Reply::Ok();
  }));
  c.Commands().Register("BRD", joined([list, parse](sim::Request& r) {
    Entry e;
    if (!parse(r.args, e)) return sim::Reply::Fail("Syntax error");
    list->erase(std::remove_if(list->begin(), list->end(), [&](const Entry& x) { return x.p == e.p && x.s == e.s; }),
                list->end());
    return sim::Reply::Ok();
  }));
  c.Commands().Register("BRC", [list](sim::Request&) {
    list->clear();
    return sim::Reply::Ok();
  });
  c.Commands().Register("BRL", [list](sim::Request&) {
    std::string t = "=" + std::to_string(list->size());
    int i = 0;
    for (const Entry& e : *list)
      t += "\n" + std::to_string(i++) + "," + std::to_string(e.p) + "," + std::to_string(e.s) + "," + std::to_string(e.f);
    return sim::Reply::Ok(t);
  });
}

}  // namespace
