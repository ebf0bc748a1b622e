#pragma once
// The network media ("IP", "IPAD", "VX3IP") send a desktop over the local network, unencrypted
// and unauthenticated; each stays off unless the machine setting "Enable" + medium in
// "Nazolib\Network" says yes. Per-user values cannot switch one on.

#include <string>

namespace vx::nazo {

bool networkMediumEnabled(const std::string& medium);

// Whether a network tablet is told this computer's name when the host introduces itself: only
// when the machine setting "SendComputerName" in "Nazolib\Network" says yes, since anyone who
// answers on the tablet's port would learn it.
bool computerNameSentToTablets();

} // namespace vx::nazo
