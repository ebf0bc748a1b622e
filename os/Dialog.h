#pragma once
// Modeless dialogs made from a template among the executable's resources, as a program's
// progress window is: shown centred on the desktop, their items' texts set and their controls
// sent messages, run by the message loop of their thread (os/Window.h), which hands each message
// to isDialogMessage first so that Escape becomes the dialog's IDCANCEL command.
//
// The Linux backend models a dialog as a window of os/Window.h's model that knows only its
// template id; it records the title, the item texts and the messages sent to items for the test
// hooks, and turns WM_CLOSE and Escape into IDCANCEL as the platform's dialog manager does.

#include "os/Window.h"

#include <cstdint>
#include <string>

namespace vx::os::dialog {

using window::WindowHandle;

// Answers nonzero for a message it handled.
using DialogProcedure = std::intptr_t (*)(WindowHandle dialog, std::uint32_t message,
                                          std::uintptr_t wParam, std::intptr_t lParam);

enum : std::uint32_t {
    WmInitDialog = 0x0110,
    WmKeyDown = 0x0100,
    VirtualKeyEscape = 0x1B,
    IdOk = 1,
    IdCancel = 2,
};

// CreateDialogParamW of the executable's dialog template, owned by the desktop window, not yet
// shown. The procedure gets WM_INITDIALOG before this returns. Null with lastError() set.
WindowHandle createDialog(int templateId, DialogProcedure procedure);
// DialogBoxParamW of the executable's dialog template, owned by the window: runs the dialog's
// own message loop until its procedure calls endModal and answers the result given there; -1
// with lastError() set when the dialog cannot be made. The Linux backend presses the button of
// os/Testing.h's answer once the dialog is initialised; a procedure that does not end the dialog
// then leaves it running with no user to end it, which the backend answers with -1 (lastError
// 1400) instead of waiting for ever.
std::intptr_t runModal(int templateId, WindowHandle owner, DialogProcedure procedure);
// EndDialog of a modal dialog: its loop ends after the message being handled.
bool endModal(WindowHandle dialog, std::intptr_t result);
// Shows the dialog and moves it to the centre of the desktop window, its size kept.
bool showCentred(WindowHandle dialog);
bool setTitle(WindowHandle dialog, const std::wstring& title);
bool setItemText(WindowHandle dialog, int item, const std::wstring& text);
// SendDlgItemMessageW; 0 for an item that does not exist.
std::intptr_t sendItemMessage(WindowHandle dialog, int item, std::uint32_t message,
                              std::uintptr_t wParam, std::intptr_t lParam);
// IsDialogMessageW: true when the message was for the dialog and it took it.
bool isDialogMessage(WindowHandle dialog, const window::Message& message);
// IsWindow.
bool exists(WindowHandle dialog);
// DestroyWindow; false for a dialog that is gone.
bool destroy(WindowHandle dialog);

} // namespace vx::os::dialog
