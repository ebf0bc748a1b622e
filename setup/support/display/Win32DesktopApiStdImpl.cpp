/*
 * Carries out the display calls on the platform and turns WM_DISPLAYCHANGE into OSChangeEvents. An
 * event climbs a chain of sources on the window thread: the hidden window notifies its
 * controller's forwarder, the controller republishes the event, and the forwarder of
 * Win32DesktopApiStdImpl passes it to the outside handlers. Each link has to be unsubscribed
 * before either of its ends goes, which fixes the order of steps in the destructors. Display calls
 * that fail are repeated once while a ConnectToUserDesktop object is alive.
 */
#include "setup/support/display/Win32DesktopApiStdImpl.h"

#include "os/Error.h"
#include "setup/support/display/SystemRestart.h"
#include "setup/support/win32/ConnectToUserDesktop.h"
#include "setup/support/win32/RegistryUtilities.h"
#include "setup/support/win32/ThreadedMessageWindowController.h"

#include <memory>
#include <stdexcept>

namespace vx::sys::display {

namespace {

// The hidden top-level window that hears WM_DISPLAYCHANGE. It holds the subscription of its
// listener, so that the subscription ends before the window's source does, whichever thread
// deletes the window.
class DesktopMessageWindow : public win32::MessageWindow,
                             public EventTemplate<OSChangeEvent>::Source,
                             public Logger::Logged {
public:
    DesktopMessageWindow() : Logged("DesktopMessageWindow") {}
    ~DesktopMessageWindow() override { listening_.reset(); }

    // The handler is not owned and has to stay valid until the window is gone, because the window
    // holds the subscription.
    void listen(EventTemplate<OSChangeEvent>::Handler* handler) {
        listening_ = std::make_unique<EventTemplate<OSChangeEvent>::Listen>(handler, this);
    }

protected:
    std::intptr_t handleMessage(bool& handled, os::window::WindowHandle, std::uint32_t message,
                                std::uintptr_t wParam, std::intptr_t lParam) override {
        if (message != os::display::WmDisplayChange) {
            handled = false;
            return 0;
        }
        // The message packs the width into the low 16 bits and the height into the next 16:
        // 0x04380780 is 0x0780 by 0x0438, or 1920x1080. The size goes only to the log; the event
        // merely says that the settings changed.
        const auto value = static_cast<std::uintptr_t>(lParam);
        VX_LOG(Logger::Debug) << "display change to " << (value & 0xFFFF) << "x"
                              << ((value >> 16) & 0xFFFF) << " at " << wParam << " bits";
        notify(OSChangeEvent{DisplaySettingsChanged});
        handled = true;
        return 0;
    }
    void onDestroy(os::window::WindowHandle, std::uint32_t, std::uintptr_t) override {}

private:
    std::unique_ptr<EventTemplate<OSChangeEvent>::Listen> listening_;
};

} // namespace

class DesktopMessageWindowController : public win32::ThreadedMessageWindowController,
                                       public EventTemplate<OSChangeEvent>::Source {
public:
    // The name is copied because the window thread reads it later. hasClassName_ keeps a null
    // name, which selects the default class, apart from an empty one.
    explicit DesktopMessageWindowController(const char16_t* className)
        : Logged("DesktopMessageWindowController"),
          ThreadedMessageWindowController("DesktopMessageWindowController"),
          className_(className == nullptr ? std::u16string() : std::u16string(className)),
          hasClassName_(className != nullptr) {
        // Starting comes last, when the members that createWindow uses on the window thread,
        // forwarder_ among them, are complete.
        start();
    }
    // The thread is stopped in this body because forwarder_, which the window notifies, is
    // destroyed right after it.
    ~DesktopMessageWindowController() override { stop(); }

protected:
    void createWindow() override {
        const char16_t* className = hasClassName_ ? className_.c_str() : nullptr;
        auto window = std::make_unique<DesktopMessageWindow>();
        // A top-level window: message-only windows do not hear the system's broadcasts. Where
        // no top-level window can be made (a session without a visible desktop), a message-only
        // one keeps the interface working without display-change events.
        try {
            window->create(os::window::executableModule(), nullptr, className);
        } catch (const std::runtime_error& failure) {
            VX_LOG(Logger::Warn) << "no top-level window (" << failure.what()
                                 << ", err=" << os::lastError() << "); display changes go unheard";
            // The second attempt uses a new window object instead of the one whose create threw.
            // If this create throws too, the exception leaves createWindow.
            window = std::make_unique<DesktopMessageWindow>();
            window->create(os::window::executableModule(), os::window::messageOnlyParent(),
                           className);
        }
        // Subscribing comes before setWindow, which takes the pointer over; window must not be
        // used after that.
        window->listen(&forwarder_);
        setWindow(std::move(window));
    }

private:
    std::u16string className_;
    bool hasClassName_;
    OSChangeForwarder forwarder_{*this};
};

namespace {

// For calls that answer 0 on failure. The desktop object lives until the second call has returned,
// so the retry runs while it is connected. The end of an enumeration is also a 0, so each
// enumeration finishes with one such retry.
template <class Call> auto onUserDesktopAfterFailure(const Logger::Logged& log, Call call) {
    const auto first = call();
    if (first != 0)
        return first;
    const win32::ConnectToUserDesktop desktop(&log);
    return call();
}

} // namespace

Win32DesktopApiStdImpl::Win32DesktopApiStdImpl(const char16_t* className)
    : Logged("Win32DesktopApiStdImpl"),
      controller_(std::make_unique<DesktopMessageWindowController>(className)) {
    // Blocks the constructing thread until the window exists or WindowWaitMs (10 seconds) has
    // passed.
    hasWindow_ = controller_->waitForWindow(WindowWaitMs) != nullptr;
    if (!hasWindow_)
        VX_LOG(Logger::Error) << "the desktop message window was not made; display changes "
                                 "go unheard";
    // The handler is added even without a window, so the removal in the destructor always has its
    // counterpart.
    controller_->addHandler(&forwarder_);
}

Win32DesktopApiStdImpl::~Win32DesktopApiStdImpl() {
    // Unsubscribing first ensures that no event reaches forwarder_ while the object is being taken
    // down; resetting the controller then stops the window thread.
    controller_->removeHandler(&forwarder_);
    controller_.reset();
}

int Win32DesktopApiStdImpl::getDisplaySettings(const char* deviceName, std::int32_t modeNumber,
                                               os::display::DevModeRecord& devmode) {
    return onUserDesktopAfterFailure(
        *this, [&] { return os::display::enumDisplaySettings(deviceName, modeNumber, devmode); });
}

int Win32DesktopApiStdImpl::getDisplayDevice(const char* deviceName, std::uint32_t index,
                                             os::display::DisplayDeviceRecord& displayDevice,
                                             std::uint32_t flags) {
    return onUserDesktopAfterFailure(*this, [&] {
        return os::display::enumDisplayDevices(deviceName, index, displayDevice, flags);
    });
}

std::int32_t Win32DesktopApiStdImpl::changeDisplaySettings(
    const char* deviceName, const os::display::DevModeRecord* devmode,
    os::window::WindowHandle window, std::uint32_t flags, void* parameter) {
    // Success has its own code here instead of being non-zero, so onUserDesktopAfterFailure does
    // not fit. Every other answer, a needed restart included, leads to a second call, and its
    // answer is the one returned.
    const std::int32_t first =
        os::display::changeDisplaySettings(deviceName, devmode, window, flags, parameter);
    if (first == os::display::ChangeSuccessful)
        return first;
    const win32::ConnectToUserDesktop desktop(this);
    return os::display::changeDisplaySettings(deviceName, devmode, window, flags, parameter);
}

bool Win32DesktopApiStdImpl::promptReboot() {
    int result = os::display::promptReboot();
    // Only -1 means that the prompt was not shown; any other answer counts as shown, whatever the
    // user chose.
    if (result == -1) {
        const win32::ConnectToUserDesktop desktop(this);
        result = os::display::promptReboot();
    }
    return result != -1;
}

bool Win32DesktopApiStdImpl::restartSystem() {
    // The qualification is needed: the bare name would find this member and recurse.
    return display::restartSystem(*this);
}

bool Win32DesktopApiStdImpl::listDisplayModes(const char* deviceName,
                                              std::vector<DesktopMode>& modes) {
    // Modes are numbered from 0, and the first number refused ends the list. A device without
    // modes adds nothing and still gives true.
    for (std::int32_t number = 0;; ++number) {
        os::display::DevModeRecord devmode;
        if (getDisplaySettings(deviceName, number, devmode) == 0)
            return true;
        modes.push_back(DesktopMode{static_cast<std::int32_t>(devmode.pelsWidth),
                                    static_cast<std::int32_t>(devmode.pelsHeight),
                                    static_cast<std::int32_t>(devmode.bitsPerPel),
                                    static_cast<std::int32_t>(devmode.displayFrequency)});
    }
}

bool Win32DesktopApiStdImpl::broadcastEnvironmentChange() {
    return win32::broadcastEnvironmentChange();
}

std::unique_ptr<IWin32DesktopApi> createWin32DesktopApi(const char16_t* className) {
    return std::make_unique<Win32DesktopApiStdImpl>(className);
}

} // namespace vx::sys::display
