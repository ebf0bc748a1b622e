#pragma once
// The base of the core's hidden windows: registers its window class on demand and routes every
// message of its window to the owning object. The window belongs to the creating thread; the
// handler and the hook are called on that thread, from the message loop its owner runs.

#include "os/Window.h"

#include <cstdint>
#include <string>

namespace vx::sys::win32 {

class MessageWindow {
public:
    static const char16_t* defaultClassName();

    MessageWindow() = default;
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    // Detaches the window from this object first, so that the messages of its destruction reach
    // neither the handler nor the hook, then destroys it unless the system did already.
    virtual ~MessageWindow();

    // Null module: the executable's; null class name: the default one. Throws
    // std::runtime_error when the class cannot be (re-)registered or the window not made.
    void create(os::window::ModuleHandle module, os::window::WindowHandle parent,
                const char16_t* className);

    os::window::WindowHandle window() const { return window_; }

protected:
    // Every message but WM_DESTROY and WM_NCDESTROY; set `handled` to answer with the result
    // instead of the default procedure's.
    virtual std::intptr_t handleMessage(bool& handled, os::window::WindowHandle window,
                                        std::uint32_t message, std::uintptr_t wParam,
                                        std::intptr_t lParam) = 0;
    virtual void onDestroy(os::window::WindowHandle window, std::uint32_t message,
                           std::uintptr_t wParam);

private:
    static std::intptr_t windowProcedure(os::window::WindowHandle window, std::uint32_t message,
                                         std::uintptr_t wParam, std::intptr_t lParam);

    os::window::WindowHandle window_ = nullptr;
};

} // namespace vx::sys::win32
