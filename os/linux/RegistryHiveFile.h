#pragma once
// The ".reg" export text of a hive.

#include "os/linux/RegistryModel.h"

#include <string>

namespace vx::os::linux_backend::registry {

// ".reg" text of a hive, written in the boot that bootId names (none when empty). Every name
// reads back as it was, whatever characters it holds.
std::string formatHive(const RegNode& root, HiveId hive, const std::string& bootId);

// Reads the text of a hive into root and the boot it was written in into bootId (empty when it
// names none). The text is read whole or not at all: on a line it cannot read the answer is
// false, root and bootId are left as they were, and error says which line and why.
bool parseHive(const std::string& text, HiveId hive, RegNode& root, std::string& bootId,
               std::string& error);

} // namespace vx::os::linux_backend::registry
