#include "os/MessageBox.h"

#include "os/Testing.h"

#include <windows.h>

namespace vx::os {

int showMessageBox(const std::string& text, const std::string& caption, std::uint32_t style) {
    return ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
}

namespace testing {

bool setMessageBoxAnswer(int, std::uint32_t) {
    return false;
}

std::vector<MessageBoxRecord> shownMessageBoxes() {
    return {};
}

void clearMessageBoxes() {}

} // namespace testing

} // namespace vx::os
