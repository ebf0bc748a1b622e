/*
 * Runs a thread that owns a message-only window and turns the device-change messages arriving
 * there into calls on an inner event manager. The constructor starts the thread and waits for
 * started_, which run() raises once manager_ exists; the destructor closes the window and joins.
 * Client calls and directly fed events are forwarded to manager_ and do without it when the thread
 * never got that far.
 */
#include "core/platform/pnp/WindowPnPDeviceEventManager.h"

#include "os/DeviceNotification.h"

namespace vx::sys::win32 {

namespace {
// The start is awaited in slices of 50 ms, so that the constructor can check between them whether
// the thread still runs.
constexpr std::uint32_t windowManagerStartSliceMicroseconds = 50000;
}

WindowPnPDeviceEventManager::WindowPnPDeviceEventManager()
    : Logger::Logged("WindowPnPDeviceEventManager"), Thread("WindowPnPDeviceEventManager"),
      started_(false, true) {
    VX_LOG(Logger::Verbose) << "starting the notification thread";
    if (start()) {
        // A thread that fails before it raises the flag would leave a plain wait hanging.
        while (!started_.wait(windowManagerStartSliceMicroseconds)) {
            if (!isRunning()) {
                break;
            }
        }
    }
    // A zero wait just reads the flag. It has to stay raised after the loop above has seen it, or
    // a good start would be reported as a failure.
    if (!started_.wait(0)) {
        VX_LOG(Logger::Error) << "the notification thread ended before its window existed: "
                              << getFailure() << "; no device events will be delivered";
        return;
    }
    VX_LOG(Logger::Verbose) << "the notification thread is running";
}

WindowPnPDeviceEventManager::~WindowPnPDeviceEventManager() {
    VX_LOG(Logger::Verbose) << "stopping the notification thread";
    // The close message must go out first, because the join below waits without limit for the loop
    // in run() to end.
    if (window() != nullptr) {
        os::window::sendMessage(window(), os::window::WmClose, 0, 0);
    }
    join(WaitForever);
    VX_LOG(Logger::Verbose) << "the notification thread has ended";
    manager_.reset();
    desktop_.reset();
}

void WindowPnPDeviceEventManager::run() {
    VX_LOG(Logger::Verbose) << "notification thread begins";
    desktop_ = std::make_unique<ConnectToDefaultDesktop>(this);
    create(nullptr, os::window::messageOnlyParent(), u"VX_PnPEventWindow");
    // The inner manager is built with the window's handle, so the window comes first. The flag
    // goes up last: whoever sees it raised finds manager_ set.
    manager_ =
        std::make_unique<Win32PnPDeviceEventManager>(window(), os::devices::NotifyWindowHandle);
    started_.raise();
    os::window::Message message;
    // GetMessage gives 0 for the quit message and -1 for an error; both end the loop.
    while (os::window::getMessage(message) > 0) {
        os::window::dispatchMessage(message);
    }
    manager_.reset();
    VX_LOG(Logger::Verbose) << "notification thread ends";
}

void WindowPnPDeviceEventManager::addClient(IPnPEventClient* client) {
    VX_LOG(Logger::Verbose) << "adding a client";
    if (manager_) {
        manager_->addClient(client);
    } else {
        VX_LOG(Logger::Error) << "no notification thread: the client will receive no events";
    }
}

void WindowPnPDeviceEventManager::removeClient(IPnPEventClient* client) {
    VX_LOG(Logger::Verbose) << "removing a client";
    if (manager_) {
        manager_->removeClient(client);
    }
}

// Without an inner manager the answer is true, so nothing is refused.
bool WindowPnPDeviceEventManager::handleDeviceEvent(std::uint32_t eventType, void* eventData) {
    return manager_ ? manager_->handleDeviceEvent(eventType, eventData) : true;
}

std::intptr_t WindowPnPDeviceEventManager::handleMessage(bool& handled,
                                                         os::window::WindowHandle target,
                                                         std::uint32_t message,
                                                         std::uintptr_t wParam,
                                                         std::intptr_t lParam) {
    if (message != os::window::WmDeviceChange || target != window() || !manager_) {
        return 0;
    }
    VX_LOG(Logger::Verbose) << "device change " << wParam;
    const bool allowed = manager_->handleDeviceEvent(static_cast<std::uint32_t>(wParam),
                                                     reinterpret_cast<void*>(lParam));
    // Setting handled makes the denial the window's answer. A false for another event is dropped.
    if (!allowed && wParam == os::devices::DbtDeviceQueryRemove) {
        handled = true;
        return os::devices::BroadcastQueryDeny;
    }
    return 0;
}

} // namespace vx::sys::win32
