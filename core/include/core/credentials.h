// The user's credential store: controller passwords of projects, keyed by the project folder.
// One file readable by the user alone: $XDG_CONFIG_HOME/zvk/credentials (or ~/.config/zvk/...).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace core {

std::string CredentialStorePath();
std::optional<std::string> LoadCredential(std::string_view projectFolder);
// Why the store cannot tell the project's password: "'<store>': <reason>" when it is there but
// cannot be read, or holds lines that are no records and none for the project; empty when the
// password (or its absence) is known.
std::string CredentialStoreFault(std::string_view projectFolder);
// An empty secret removes the entry. False when the store cannot be written.
bool StoreCredential(std::string_view projectFolder, std::string_view secret);
bool RemoveCredential(std::string_view projectFolder);
// Carries an entry to a new folder (copy keeps the old, move drops it).
bool CopyCredential(std::string_view fromFolder, std::string_view toFolder, bool move);

}  // namespace core
