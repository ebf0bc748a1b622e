/*
 * Creates and drives dialogs built from the program's own templates. Both createDialog and
 * runModal pass the caller's procedure through dialogTrampoline, which stores it in the dialog and
 * forwards messages to it. A modal dialog runs inside runModal until endModal gives its result; a
 * modeless one needs the caller's message loop to offer messages to isDialogMessage, and ends with
 * destroy. Most failures copy the platform's error into the layer's last error.
 */
#include "os/Dialog.h"

#include "os/Error.h"

#include <windows.h>

#include <commctrl.h>

namespace vx::os::dialog {

namespace {

// The platform calls dialog procedures with its own calling convention; the caller's procedure
// travels in the creation parameter and then in the dialog's user slot.
INT_PTR CALLBACK dialogTrampoline(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The procedure is stored before anything is forwarded, so it sees WM_INITDIALOG itself.
    // Messages sent earlier, such as WM_SETFONT, find an empty slot and get the default handling.
    if (message == WM_INITDIALOG)
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    const auto procedure = reinterpret_cast<DialogProcedure>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (procedure == nullptr)
        return FALSE;
    // During WM_INITDIALOG lParam holds the procedure's own address, which means nothing to the
    // procedure, so it receives 0.
    return procedure(dialog, message, wParam, message == WM_INITDIALOG ? 0 : lParam);
}

// Returns false so that it can end an expression: a call that succeeds skips it, one that fails
// records the error.
bool dialogFailed() {
    setLastError(GetLastError());
    return false;
}

} // namespace

WindowHandle createDialog(int templateId, DialogProcedure procedure) {
    // Templates use the common controls (the progress bar), whose classes exist once asked for.
    static const bool controlsReady = [] {
        INITCOMMONCONTROLSEX controls = {sizeof controls,
                                         ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)controlsReady;
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId),
                                     GetDesktopWindow(), dialogTrampoline,
                                     reinterpret_cast<LPARAM>(procedure));
    if (dialog == nullptr)
        setLastError(GetLastError());
    return dialog;
}

std::intptr_t runModal(int templateId, WindowHandle owner, DialogProcedure procedure) {
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId),
                                           static_cast<HWND>(owner), dialogTrampoline,
                                           reinterpret_cast<LPARAM>(procedure));
    // -1 is the platform's failure value, so dialogs should not use it as a result of their own.
    if (result == -1)
        setLastError(GetLastError());
    return result;
}

bool endModal(WindowHandle dialog, std::intptr_t result) {
    return EndDialog(static_cast<HWND>(dialog), result) != FALSE || dialogFailed();
}

// Centres on the primary screen. On 1920 by 1080 a dialog of 400 by 200 goes to left 760, top 440.
// The size is passed back unchanged because MoveWindow sets both.
bool showCentred(WindowHandle dialog) {
    HWND window = static_cast<HWND>(dialog);
    ShowWindow(window, SW_SHOW);
    RECT desktop = {};
    RECT own = {};
    if (!GetWindowRect(GetDesktopWindow(), &desktop) || !GetWindowRect(window, &own))
        return dialogFailed();
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int left = desktop.left + (desktop.right - desktop.left - width) / 2;
    const int top = desktop.top + (desktop.bottom - desktop.top - height) / 2;
    return MoveWindow(window, left, top, width, height, FALSE) || dialogFailed();
}

bool setTitle(WindowHandle dialog, const std::wstring& title) {
    return SetWindowTextW(static_cast<HWND>(dialog), title.c_str()) || dialogFailed();
}

bool setItemText(WindowHandle dialog, int item, const std::wstring& text) {
    return SetDlgItemTextW(static_cast<HWND>(dialog), item, text.c_str()) || dialogFailed();
}

// The control's answer is returned as it is; its meaning depends on the message, so no failure is
// recorded.
std::intptr_t sendItemMessage(WindowHandle dialog, int item, std::uint32_t message,
                              std::uintptr_t wParam, std::intptr_t lParam) {
    return SendDlgItemMessageW(static_cast<HWND>(dialog), item, message, wParam, lParam);
}

// True means the message was already processed as dialog input, such as Tab or Enter, and must not
// be translated or dispatched again.
bool isDialogMessage(WindowHandle dialog, const window::Message& message) {
    MSG msg = {};
    msg.hwnd = static_cast<HWND>(message.window);
    msg.message = message.message;
    msg.wParam = message.wParam;
    msg.lParam = message.lParam;
    return IsDialogMessageW(static_cast<HWND>(dialog), &msg) != FALSE;
}

bool exists(WindowHandle dialog) {
    return IsWindow(static_cast<HWND>(dialog)) != FALSE;
}

// Works only on the thread that created the dialog. Modal dialogs are closed by endModal instead.
bool destroy(WindowHandle dialog) {
    return DestroyWindow(static_cast<HWND>(dialog)) || dialogFailed();
}

} // namespace vx::os::dialog
