// Small path helpers of the project model.
#pragma once
#include <string>
#include <string_view>

#include <plat/files.h>

namespace core {

// The entry of that name in dir, spelt as it is on disk; dir joined with name when none exists.
inline std::string InDir(const std::string& dir, std::string_view name) {
  auto r = plat::ResolveInDir(dir, name);
  return r ? *r : plat::JoinPath(dir, name);
}

}  // namespace core
