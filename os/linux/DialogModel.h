#pragma once
// What the dialog model records of every dialog made in the process, for the test hooks.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vx::os::linux_backend {

struct DialogItemMessage {
    int item = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

struct DialogState {
    int templateId = 0;
    bool alive = true;
    bool shown = false;
    std::wstring title;
    std::map<int, std::wstring> itemTexts;
    std::vector<DialogItemMessage> itemMessages;
};

// Every dialog made so far, oldest first.
std::vector<DialogState> recordedDialogs();
void forgetDialogs();
// The button that runModal presses in each modal dialog.
void setModalDialogAnswer(int command);

} // namespace vx::os::linux_backend
