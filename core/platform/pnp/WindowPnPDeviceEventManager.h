#pragma once
// The device event manager of the driver core: a thread of its own with a message-only window
// that receives the device-change notifications. Notifications are handled on that thread;
// addClient and removeClient run on the caller's thread against the inner manager, under its
// lock. The constructor returns once the inner manager exists, or once the thread has ended
// without making it (then no client receives events, and that is logged).

#include "core/platform/pnp/Win32PnPDeviceEventManager.h"
#include "core/platform/window/MessageWindow.h"
#include "core/sys/threads/Flag.h"
#include "core/sys/threads/Thread.h"
#include "core/sys/win32/ConnectToDesktop.h"
#include "core/sys/win32/pnpeventmanager/IPnPEventManager.h"

#include <atomic>
#include <memory>

namespace vx::sys::win32 {

class WindowPnPDeviceEventManager : public IPnPEventManager, public Thread, public MessageWindow {
public:
    WindowPnPDeviceEventManager();
    ~WindowPnPDeviceEventManager() override;

    void addClient(IPnPEventClient* client) override;
    void removeClient(IPnPEventClient* client) override;
    bool handleDeviceEvent(std::uint32_t eventType, void* eventData) override;

protected:
    void run() override;
    // WM_DEVICECHANGE of its own window goes to the inner manager; a refused removal query is
    // answered with BROADCAST_QUERY_DENY, everything else with the default procedure's answer.
    std::intptr_t handleMessage(bool& handled, os::window::WindowHandle window,
                                std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override;

private:
    std::unique_ptr<ConnectToDefaultDesktop> desktop_;
    std::unique_ptr<Win32PnPDeviceEventManager> manager_;
    Flag started_;
};

} // namespace vx::sys::win32
