/*
 * Shows a small borderless-style level display: a dialog with rounded corners, an alpha value, a
 * background colour and a progress bar. createLevelWindow allocates the object and passes it to
 * the dialog procedure, which stores it in the window and later forwards close, command and timer
 * messages to the caller's events. The window starts hidden and is then shown, moved and updated
 * through the returned pointer. destroyLevelWindow must come last, as it frees that object.
 */
#include "os/LevelWindow.h"

#include "os/Error.h"

#include <windows.h>

#include <commctrl.h>

namespace vx::os::levelwindow {

struct LevelWindowObject {
    HWND window = nullptr;
    HWND bar = nullptr;
    // Each window has a brush of its own, which goes with it.
    HBRUSH background = nullptr;
    LevelWindowStyle style;
    // Not owned and may be null; it must outlive the window or be replaced through setEvents.
    LevelWindowEvents* events = nullptr;
};

namespace {

// The alpha works only on a window with the WS_EX_LAYERED style. Region coordinates start at the
// window's own corner, hence 0, 0 and the width and height.
void shapeWindow(HWND window, const LevelWindowStyle& style) {
    SetLayeredWindowAttributes(window, 0, style.alpha, LWA_ALPHA);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    // The system owns the region once it is set.
    SetWindowRgn(window,
                 CreateRoundRectRgn(0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top,
                                    style.cornerEllipse, style.cornerEllipse),
                 TRUE);
}

INT_PTR CALLBACK levelDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // This runs inside CreateDialogParamW, before the object's window field is set, so the
    // procedure's own window argument is used.
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        shapeWindow(window, reinterpret_cast<LevelWindowObject*>(lParam)->style);
        return TRUE;
    }
    auto* object = reinterpret_cast<LevelWindowObject*>(GetWindowLongPtrW(window, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG, or after destroyLevelWindow has cleared the
    // pointer, find no object.
    if (object == nullptr)
        return FALSE;
    if (message == WM_CTLCOLORDLG)
        return reinterpret_cast<INT_PTR>(object->background);
    // Without a listener a close request is still marked as handled, so the window stays.
    if (object->events == nullptr)
        return message == WM_CLOSE ? TRUE : FALSE;
    switch (message) {
    case WM_CLOSE:
        object->events->onCloseRequest();
        return TRUE;
    case WM_COMMAND:
        return object->events->onCommand(LOWORD(wParam)) ? TRUE : FALSE;
    case WM_TIMER:
        object->events->onTimer(static_cast<std::uint32_t>(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

LevelWindow createLevelWindow(const LevelWindowStyle& style, LevelWindowEvents* events) {
    // The progress bar class must be registered before the dialog is created, or creating its
    // control fails.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    auto* object = new LevelWindowObject;
    object->style = style;
    object->events = events;
    object->background = CreateSolidBrush(RGB(style.red, style.green, style.blue));
    const HWND window =
        CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(style.dialogTemplate),
                           nullptr, &levelDialogProcedure, reinterpret_cast<LPARAM>(object));
    if (window == nullptr) {
        // Saved before the cleanup, whose calls may replace the code.
        const DWORD error = GetLastError();
        DeleteObject(object->background);
        delete object;
        setLastError(error);
        return nullptr;
    }
    object->window = window;
    object->bar = GetDlgItem(window, style.barItem);
    // Sets the bar's range from 0 to levelRange, the scale that setLevel positions refer to.
    PostMessageW(object->bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(style.levelRange));
    PostMessageW(object->bar, PBM_SETSTEP, 1, 0);
    SetTimer(window, style.timerId, style.timerMs, nullptr);
    ShowWindow(window, SW_HIDE);
    return object;
}

void setEvents(LevelWindow window, LevelWindowEvents* events) {
    window->events = events;
}

void setLevel(LevelWindow window, std::uint32_t position) {
    PostMessageW(window->bar, PBM_SETPOS, position, 0);
}

void showLevelWindow(LevelWindow window, bool visible) {
    // SW_SHOWNOACTIVATE leaves the focus with the window the user is working in.
    ShowWindow(window->window, visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void levelWindowSize(LevelWindow window, int& width, int& height) {
    RECT rectangle{};
    GetWindowRect(window->window, &rectangle);
    width = rectangle.right - rectangle.left;
    height = rectangle.bottom - rectangle.top;
}

void moveLevelWindow(LevelWindow window, int left, int top) {
    int width = 0;
    int height = 0;
    levelWindowSize(window, width, height);
    MoveWindow(window->window, left, top, width, height, TRUE);
}

// Must run on the thread that created the window, since DestroyWindow fails on another.
void destroyLevelWindow(LevelWindow window) {
    KillTimer(window->window, window->style.timerId);
    // Cleared first, so messages sent during destruction reach neither the events nor the object.
    // The brush goes only after the window that paints with it.
    SetWindowLongPtrW(window->window, DWLP_USER, 0);
    DestroyWindow(window->window);
    DeleteObject(window->background);
    delete window;
}

bool displayDeviceOrigin(std::uint32_t deviceIndex, int& x, int& y) {
    DISPLAY_DEVICEA device{};
    device.cb = sizeof device;
    if (!EnumDisplayDevicesA(nullptr, deviceIndex, &device, 0))
        return false;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    // An adapter outside the desktop has no position on it and counts as a failure, with x and y
    // untouched.
    if (!EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode) ||
        (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0)
        return false;
    // Positions are relative to the primary display, so one to its left has a negative x, such as
    // -1920.
    x = mode.dmPosition.x;
    y = mode.dmPosition.y;
    return true;
}

} // namespace vx::os::levelwindow
