#pragma once
// The first-connection state that the core product keeps in "FirstConnectInProgress" below this
// build's core key; the installer only reads it, before it changes drivers.

#include <cstdint>

namespace vx::tk::installer {

// The state as an unsigned decimal number (leading white space skipped, digits up to the first
// other character); 0 when the value is missing, not REG_SZ, has no leading digits or does not
// fit 32 bits.
std::uint32_t readFirstConnectState();
// True exactly when the state is 2.
bool isFirstConnectPending();

} // namespace vx::tk::installer
