#pragma once
// Messages the modelled system sends to every top-level window of the process (not to the
// message-only ones), as it broadcasts WM_DISPLAYCHANGE after a change of the display settings.

#include <cstdint>

namespace vx::os::linux_backend {

// Posted, so that the caller never waits for a window thread.
void postToTopLevelWindows(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

} // namespace vx::os::linux_backend
