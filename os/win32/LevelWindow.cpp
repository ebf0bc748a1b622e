#include "os/LevelWindow.h"

#include "os/Error.h"

#include <windows.h>

#include <commctrl.h>

namespace vx::os::levelwindow {

struct LevelWindowObject {
    HWND window = nullptr;
    HWND bar = nullptr;
    HBRUSH background = nullptr;
    LevelWindowStyle style;
    LevelWindowEvents* events = nullptr;
};

namespace {

constexpr const char* LevelWindowClass = "VxLevelWindow";

LRESULT CALLBACK levelWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* object = reinterpret_cast<LevelWindowObject*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (object != nullptr && message == WM_ERASEBKGND) {
        // Each window paints with its own brush: a class brush is one for every window of the
        // class, and the first window to go would delete it under the others.
        RECT client{};
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, object->background);
        return 1;
    }
    if (object == nullptr || object->events == nullptr)
        return message == WM_CLOSE ? 0 : DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_CLOSE:
        object->events->onCloseRequest();
        return 0;
    case WM_COMMAND:
        return object->events->onCommand(LOWORD(wParam)) ? 1 : 0;
    case WM_TIMER:
        object->events->onTimer(static_cast<std::uint32_t>(wParam));
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool registerLevelWindowClass(HINSTANCE instance) {
    WNDCLASSA existing{};
    if (GetClassInfoA(instance, LevelWindowClass, &existing))
        return true;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &levelWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = LevelWindowClass;
    return RegisterClassA(&windowClass) != 0;
}

} // namespace

LevelWindow createLevelWindow(const LevelWindowStyle& style, LevelWindowEvents* events) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    if (!registerLevelWindowClass(instance)) {
        setLastError(GetLastError());
        return nullptr;
    }
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const HWND window = CreateWindowExA(
        WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, LevelWindowClass, "", WS_POPUP,
        (screenWidth - style.width) / 2, (screenHeight - style.height) / 2, style.width,
        style.height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        setLastError(GetLastError());
        return nullptr;
    }
    auto* object = new LevelWindowObject;
    object->window = window;
    object->style = style;
    object->events = events;
    object->background = CreateSolidBrush(RGB(style.red, style.green, style.blue));
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    SetLayeredWindowAttributes(window, 0, style.alpha, LWA_ALPHA);
    SetWindowRgn(window,
                 CreateRoundRectRgn(0, 0, style.width + 1, style.height + 1, style.cornerEllipse,
                                    style.cornerEllipse),
                 TRUE);
    object->bar = CreateWindowExA(
        0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, style.barLeft,
        style.barTop, style.barWidth, style.barHeight, window, nullptr, instance, nullptr);
    PostMessageA(object->bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(style.levelRange));
    PostMessageA(object->bar, PBM_SETSTEP, 1, 0);
    SetTimer(window, style.timerId, style.timerMs, nullptr);
    return object;
}

void setEvents(LevelWindow window, LevelWindowEvents* events) {
    window->events = events;
}

void setLevel(LevelWindow window, std::uint32_t position) {
    PostMessageA(window->bar, PBM_SETPOS, position, 0);
}

void showLevelWindow(LevelWindow window, bool visible) {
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

void destroyLevelWindow(LevelWindow window) {
    KillTimer(window->window, window->style.timerId);
    SetWindowLongPtrA(window->window, GWLP_USERDATA, 0);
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
    if (!EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode) ||
        (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0)
        return false;
    x = mode.dmPosition.x;
    y = mode.dmPosition.y;
    return true;
}

} // namespace vx::os::levelwindow
