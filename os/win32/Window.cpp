/*
 * Puts the Win32 window and message calls behind UTF-16 strings, opaque handles and a plain
 * Message record. A window goes from registerClass through createWindow and destroyWindow to
 * unregisterClass. A thread's messages come from getMessage or peekMessage, pass
 * translateAccelerator or translateMessage, and reach the window's procedure through
 * dispatchMessage. The code keeps no state of its own. Some calls copy the system's error with
 * setLastError when they fail; the others report only through their return value.
 */
#include "os/Window.h"

#include "os/Error.h"

#include <windows.h>

namespace vx::os::window {

namespace {

// wchar_t has 16 bits on Windows, as char16_t has, so the text is reread in place. The pointer is
// good only while the string lives unchanged.
const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

} // namespace

// A null name means the executable even when the calling code sits in a DLL. No reference is
// added, so there is nothing to release.
ModuleHandle executableModule() {
    return GetModuleHandleA(nullptr);
}

// As the parent in createWindow this gives a window that is never shown and gets no broadcasts.
WindowHandle messageOnlyParent() {
    return HWND_MESSAGE;
}

bool classProcedure(ModuleHandle module, const std::u16string& className,
                    WindowProcedure& procedure) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    if (!GetClassInfoExW(static_cast<HINSTANCE>(module), wide(className), &info)) {
        return false;
    }
    procedure = reinterpret_cast<WindowProcedure>(info.lpfnWndProc);
    return true;
}

bool registerClass(ModuleHandle module, const std::u16string& className, WindowProcedure procedure,
                   int windowExtraBytes) {
    return registerClass(module, className, procedure, windowExtraBytes, ClassLook{});
}

bool registerClass(ModuleHandle module, const std::u16string& className, WindowProcedure procedure,
                   int windowExtraBytes, const ClassLook& look) {
    const HINSTANCE instance = static_cast<HINSTANCE>(module);
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    info.style = look.style;
    info.lpfnWndProc = reinterpret_cast<WNDPROC>(procedure);
    info.cbWndExtra = windowExtraBytes;
    info.hInstance = instance;
    // Zero leaves both icons null, and Windows then uses its default one. The small icon is loaded
    // at its own size, so that it is not scaled down from the large one.
    if (look.iconGroup != 0) {
        info.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(look.iconGroup));
        info.hIconSm = static_cast<HICON>(LoadImageW(
            instance, MAKEINTRESOURCEW(look.iconGroup), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
            GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    }
    if (look.arrowCursor)
        info.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    // Windows reads a small number here as a system colour plus one, not as a brush: COLOR_WINDOW,
    // which is 5, is passed as 6. Zero leaves erasing to the window.
    info.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(look.background));
    info.lpszClassName = wide(className);
    if (RegisterClassExW(&info) != 0)
        return true;
    setLastError(GetLastError());
    return false;
}

// Fails while a window of the class still exists, so the windows must be destroyed first.
bool unregisterClass(ModuleHandle module, const std::u16string& className) {
    return UnregisterClassW(wide(className), static_cast<HINSTANCE>(module)) != FALSE;
}

WindowHandle createWindow(ModuleHandle module, const std::u16string& className,
                          const std::u16string& title, std::uint32_t style, WindowHandle parent,
                          void* creationParameter) {
    // The default position and size work for overlapped windows only; other styles start with
    // zeros. The procedure already receives messages, creationParameter among them, before this
    // call returns.
    return CreateWindowExW(0, wide(className), wide(title), style, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, static_cast<HWND>(parent), nullptr,
                           static_cast<HINSTANCE>(module), creationParameter);
}

WindowHandle findWindow(const std::u16string& className) {
    return FindWindowW(wide(className), nullptr);
}

// Valid only for the lParam of WM_NCCREATE and WM_CREATE; with other messages it does not point to
// a creation record.
void* creationParameter(std::intptr_t lParam) {
    return reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
}

bool destroyWindow(WindowHandle window) {
    return DestroyWindow(static_cast<HWND>(window)) != FALSE;
}

void setUserData(WindowHandle window, void* data) {
    SetWindowLongPtrW(static_cast<HWND>(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
}

// Null until setUserData has run, so a procedure must expect null for the first messages of a
// window.
void* userData(WindowHandle window) {
    return reinterpret_cast<void*>(GetWindowLongPtrW(static_cast<HWND>(window), GWLP_USERDATA));
}

std::intptr_t defaultProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) {
    // The classes registered here are wide: their creation records and texts are wide too.
    const HWND handle = static_cast<HWND>(window);
    // The wrong variant would misread texts: the wide title "Ab" taken as bytes ends at the zero
    // after "A".
    return IsWindowUnicode(handle) ? DefWindowProcW(handle, message, wParam, lParam)
                                   : DefWindowProcA(handle, message, wParam, lParam);
}

std::intptr_t sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam) {
    return SendMessageA(static_cast<HWND>(window), message, wParam, lParam);
}

void postQuitMessage(int exitCode) {
    PostQuitMessage(exitCode);
}

bool postThreadMessage(std::uint32_t threadId, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
    if (PostThreadMessageA(threadId, message, static_cast<WPARAM>(wParam),
                           static_cast<LPARAM>(lParam)) != 0)
        return true;
    setLastError(GetLastError());
    return false;
}

// Waits for a message and gives 1 for one, 0 for the quit message and -1 for a failure. With 0 and
// -1 the caller's message stays unchanged.
int getMessage(Message& message) {
    MSG msg{};
    const BOOL answer = GetMessageA(&msg, nullptr, 0, 0);
    if (answer > 0) {
        message = Message{msg.hwnd, msg.message, msg.wParam, msg.lParam};
        return 1;
    }
    return answer == 0 ? 0 : -1;
}

bool postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam) {
    if (!PostMessageA(static_cast<HWND>(window), message, wParam, lParam)) {
        setLastError(GetLastError());
        return false;
    }
    return true;
}

// Does not wait, and hands out the quit message like any other with true, so the caller's loop has
// to look for it.
bool peekMessage(Message& message) {
    MSG msg{};
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    message = Message{msg.hwnd, msg.message, msg.wParam, msg.lParam};
    return true;
}

std::intptr_t dispatchMessage(const Message& message) {
    MSG msg{};
    msg.hwnd = static_cast<HWND>(message.window);
    msg.message = message.message;
    msg.wParam = message.wParam;
    msg.lParam = message.lParam;
    return DispatchMessageA(&msg);
}

// Turns key presses into character messages posted to the queue, so it belongs before
// dispatchMessage; the message itself stays the same.
void translateMessage(const Message& message) {
    MSG msg{};
    msg.hwnd = static_cast<HWND>(message.window);
    msg.message = message.message;
    msg.wParam = message.wParam;
    msg.lParam = message.lParam;
    TranslateMessage(&msg);
}

AcceleratorTable loadAccelerators(int tableId) {
    HACCEL table = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(tableId));
    if (table == nullptr)
        setLastError(GetLastError());
    return table;
}

// True means the key has already been handled as a command: the message must then be neither
// translated nor dispatched.
bool translateAccelerator(WindowHandle window, AcceleratorTable table, const Message& message) {
    MSG msg{};
    msg.hwnd = static_cast<HWND>(message.window);
    msg.message = message.message;
    msg.wParam = message.wParam;
    msg.lParam = message.lParam;
    return TranslateAcceleratorW(static_cast<HWND>(window), static_cast<HACCEL>(table), &msg) != 0;
}

} // namespace vx::os::window
