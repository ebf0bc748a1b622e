#pragma once
// Hidden windows and the per-thread message queue: window classes, message-only windows, sent
// and posted messages and the message loop. A window belongs to the thread that created it; its
// procedure runs on that thread only, for messages sent from that thread directly and for
// messages sent from other threads while it waits in getMessage.

#include <cstdint>
#include <string>

namespace vx::os::window {

using WindowHandle = void*;
using ModuleHandle = void*;
using WindowProcedure = std::intptr_t (*)(WindowHandle window, std::uint32_t message,
                                          std::uintptr_t wParam, std::intptr_t lParam);

enum : std::uint32_t {
    WmNull = 0x0000,
    WmDestroy = 0x0002,
    WmPaint = 0x000F,
    WmClose = 0x0010,
    WmQuit = 0x0012,
    WmNcCreate = 0x0081,
    WmKeyDown = 0x0100,
    WmChar = 0x0102,
    WmSysChar = 0x0106,
    WmNcDestroy = 0x0082,
    WmCommand = 0x0111,
    WmTimer = 0x0113,
    WmDeviceChange = 0x0219,
};

constexpr std::uint32_t OverlappedWindowStyle = 0x00CF0000;
// The context bit of a key or character message: Alt was held.
constexpr std::intptr_t KeyAltDown = 0x20000000;

// The module of the executable (GetModuleHandleA of no name).
ModuleHandle executableModule();
// The parent that makes a window message-only (HWND_MESSAGE).
WindowHandle messageOnlyParent();

// The procedure of a registered class; false (lastError 1411) when no such class exists.
bool classProcedure(ModuleHandle module, const std::u16string& className,
                    WindowProcedure& procedure);
// Class style 0, no class extra bytes, no icon, cursor, background or menu. False with lastError.
bool registerClass(ModuleHandle module, const std::u16string& className, WindowProcedure procedure,
                   int windowExtraBytes);
// How a class's windows look: its class style bits (redraw on size changes: 0x0003), its
// large and small icons from an icon group of the executable (none when 0 or when the group
// cannot be loaded), the arrow cursor, and a background of a system colour (its index + 1;
// 0 none).
struct ClassLook {
    std::uint32_t style = 0;
    int iconGroup = 0;
    bool arrowCursor = false;
    int background = 0;
};
constexpr std::uint32_t RedrawOnResize = 0x0003;
constexpr int WindowColourBackground = 5 + 1;
bool registerClass(ModuleHandle module, const std::u16string& className, WindowProcedure procedure,
                   int windowExtraBytes, const ClassLook& look);
bool unregisterClass(ModuleHandle module, const std::u16string& className);

// The procedure receives WM_NCCREATE (whose lParam carries the creation parameter) before this
// returns. Null with lastError on failure.
WindowHandle createWindow(ModuleHandle module, const std::u16string& className,
                          const std::u16string& title, std::uint32_t style, WindowHandle parent,
                          void* creationParameter);
// FindWindowW of a class alone: a top-level window of that class on the desktop, of any program
// (the Linux model knows the calling process's windows only); message-only windows are not
// found. Null when there is none.
WindowHandle findWindow(const std::u16string& className);
// The creation parameter of a WM_NCCREATE message's lParam.
void* creationParameter(std::intptr_t lParam);
// Sends WM_DESTROY and WM_NCDESTROY to the procedure, then forgets the window.
bool destroyWindow(WindowHandle window);

// The window's user-data slot (GWLP_USERDATA).
void setUserData(WindowHandle window, void* data);
void* userData(WindowHandle window);

// DefWindowProcA: WM_CLOSE destroys the window.
std::intptr_t defaultProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam);

// Runs the window's procedure on its own thread and answers its result; 0 for a window that
// does not exist.
std::intptr_t sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam);
// Posts WM_QUIT with the code to the calling thread's queue.
void postQuitMessage(int exitCode);
// PostThreadMessageA: queues the message for the thread of that id (currentThreadId of
// os/Thread.h). False with lastError 1444 when that thread has no message queue yet: a thread has
// one from its first call of a window or message function on.
bool postThreadMessage(std::uint32_t threadId, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);

// PostMessageA: queues the message for the thread of the window. False (lastError 1400) for a
// window that does not exist.
bool postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam);

struct Message {
    WindowHandle window = nullptr;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// Waits for the next posted message of the calling thread, running the procedures of messages
// sent to its windows meanwhile: 1 for a message, 0 for WM_QUIT, -1 on failure.
int getMessage(Message& message);
// PeekMessageA with PM_REMOVE: runs the procedures of messages sent to the thread's windows,
// then takes the next posted message without waiting; false when none is waiting. WM_QUIT comes
// like any other message.
bool peekMessage(Message& message);
std::intptr_t dispatchMessage(const Message& message);
// TranslateMessage: turns key messages into character messages, posted to the same window. The
// Linux model has no keyboard: it posts nothing.
void translateMessage(const Message& message);

// An accelerator table of the executable's resources; the platform frees it with the program.
using AcceleratorTable = void*;
// LoadAcceleratorsW; null with lastError() when the table cannot be loaded.
AcceleratorTable loadAccelerators(int tableId);
// TranslateAcceleratorW: when the message is a key of the table, sends the window that key's
// WM_COMMAND (high word 1) and answers true. The Linux model knows the character keys of a table:
// WM_CHAR or WM_SYSCHAR, Alt held when bit 29 of lParam (KeyAltDown) is set.
bool translateAccelerator(WindowHandle window, AcceleratorTable table, const Message& message);

} // namespace vx::os::window
