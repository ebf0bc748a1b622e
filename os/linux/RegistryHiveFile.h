#pragma once
// The ".reg" export text of a hive.

#include "os/linux/RegistryModel.h"

#include <string>

namespace vx::os::linux_backend::registry {

// ".reg" text of a hive, written in the boot that bootId names (none when empty), and back;
// parseHive answers the boot the text was written in. Unreadable lines are skipped.
std::string formatHive(const RegNode& root, HiveId hive, const std::string& bootId);
std::string parseHive(const std::string& text, HiveId hive, RegNode& root);

} // namespace vx::os::linux_backend::registry
