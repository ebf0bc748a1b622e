/*
 * Creates a window whose messages end up in a C++ object. create makes sure that the class name is
 * registered with this class's procedure, then passes the object as the creation parameter. The
 * static procedure stores that pointer in the window at WM_NCCREATE and looks it up for later
 * messages, until the window's destruction or the destructor breaks the link.
 */
#include "core/platform/window/MessageWindow.h"

#include "os/Error.h"

#include <stdexcept>

namespace vx::sys::win32 {

namespace win = os::window;

namespace {
constexpr int messageWindowExtraBytes = 8;
}

const char16_t* MessageWindow::defaultClassName() {
    return u"VextrelMessageWindow";
}

MessageWindow::~MessageWindow() {
    if (window_ != nullptr) {
        win::setUserData(window_, nullptr);
        win::destroyWindow(window_);
        window_ = nullptr;
    }
}

void MessageWindow::create(win::ModuleHandle module, win::WindowHandle parent,
                           const char16_t* className) {
    if (module == nullptr) {
        module = win::executableModule();
    }
    const std::u16string name = className != nullptr ? className : defaultClassName();
    win::WindowProcedure existing = nullptr;
    const bool registered = win::classProcedure(module, name, existing);
    // A class of this name may belong to somebody else's procedure, whose windows would never
    // reach this object. It is removed first; the system refuses that while windows of the class
    // exist.
    if (registered && existing != &MessageWindow::windowProcedure) {
        if (!win::unregisterClass(module, name)) {
            throw std::runtime_error("Unable to unregister windows class " +
                                     std::to_string(os::lastError()));
        }
    }
    // True in two cases: the name was unknown, or the foreign class was just removed. A class that
    // already has this procedure is reused, so further windows need no registration.
    if (!registered || existing != &MessageWindow::windowProcedure) {
        if (!win::registerClass(module, name, &MessageWindow::windowProcedure,
                                messageWindowExtraBytes)) {
            throw std::runtime_error("Unable to register windows class " +
                                     std::to_string(os::lastError()));
        }
    }
    // The handler is already called while createWindow runs, before window_ is assigned; it must
    // use the handle it is passed.
    window_ = win::createWindow(module, name, name, win::OverlappedWindowStyle, parent, this);
    if (window_ == nullptr) {
        throw std::runtime_error("Unable to create windows");
    }
}

void MessageWindow::onDestroy(win::WindowHandle, std::uint32_t, std::uintptr_t) {}

std::intptr_t MessageWindow::windowProcedure(win::WindowHandle window, std::uint32_t message,
                                             std::uintptr_t wParam, std::intptr_t lParam) {
    if (message == win::WmNcCreate) {
        win::setUserData(window, win::creationParameter(lParam));
    }
    auto* owner = static_cast<MessageWindow*>(win::userData(window));
    // Messages that arrive before WM_NCCREATE, or after the destructor cleared the pointer, have
    // no object and get the default treatment.
    if (owner == nullptr) {
        return win::defaultProcedure(window, message, wParam, lParam);
    }
    switch (message) {
    case win::WmDestroy:
        owner->onDestroy(window, message, wParam);
        // This ends the message loop of the whole thread, not just of this window.
        win::postQuitMessage(0);
        return win::defaultProcedure(window, message, wParam, lParam);
    case win::WmNcDestroy:
        // The handle is dead after this message, so it is forgotten and the destructor does not
        // destroy it again.
        owner->window_ = nullptr;
        return win::defaultProcedure(window, message, wParam, lParam);
    default: {
        bool handled = false;
        const std::intptr_t result = owner->handleMessage(handled, window, message, wParam, lParam);
        return handled ? result : win::defaultProcedure(window, message, wParam, lParam);
    }
    }
}

} // namespace vx::sys::win32
