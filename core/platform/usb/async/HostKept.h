#pragma once
// Memory the host kept past every bound the core waits (a transfer's buffer, a completion record
// and its event): it is never freed, so that the host's late write or signal still lands in it.
// It stays reachable for the process's life.

#include <memory>

namespace vx::sys::usb {

void keepForHost(std::shared_ptr<void> memory);

} // namespace vx::sys::usb
