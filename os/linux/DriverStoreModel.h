#pragma once
// The faults that tests inject into the driver-package model.

#include <atomic>
#include <cstdint>

namespace vx::os::linux_backend {

std::atomic<std::uint32_t>& oemUninstallFault();
std::atomic<std::uint32_t>& oemCopyFault();
std::atomic<std::uint32_t>& infListFault();

} // namespace vx::os::linux_backend
