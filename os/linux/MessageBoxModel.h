#pragma once
// The model behind message boxes on Linux, where no desktop shows them: every box is recorded
// and answered as the test hooks of os/Testing.h set.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::os::linux_backend {

struct ShownMessageBox {
    std::string text;
    std::string caption;
    std::uint32_t style = 0;
};

// answer 0 makes showing fail with the error.
void setMessageBoxAnswer(int answer, std::uint32_t error);
std::vector<ShownMessageBox> shownMessageBoxes();
// Forgets the boxes shown and answers OK again.
void clearMessageBoxes();

} // namespace vx::os::linux_backend
