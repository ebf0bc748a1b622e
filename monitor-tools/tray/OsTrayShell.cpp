/*
 * Gives the tray utility its window, notification icon, menu, dialogs, child program and
 * single-instance mutex through the os layer. createMainWindow() must come before the icon and the
 * menu, which belong to its window. The window carries a pointer to the shell, by which the static
 * procedure() finds it and passes messages on to the ITrayWindowEvents receiver. runMessageLoop()
 * feeds that procedure until postQuit(). Noticed failures go to the diagnostics with the system's
 * error number, and the caller learns of them at most through a bool.
 */
#include "monitor-tools/tray/OsTrayShell.h"

#include "monitor-tools/annex/Diagnostics.h"
#include "os/Dialog.h"
#include "os/Error.h"
#include "os/MessageBox.h"
#include "os/Mutex.h"
#include "os/Paths.h"
#include "os/PerformanceCounter.h"
#include "os/Process.h"
#include "os/Resources.h"
#include "os/ShellVerb.h"
#include "os/TrayIcon.h"

#include <utility>

namespace vx::app::tray {

namespace {

// The program's resources: the main window's title and class name, the class's icons, the
// keys of the About command and its dialog.
constexpr int TitleString = 103;
constexpr int ClassNameString = 109;
constexpr std::size_t WindowTextLength = 100;
constexpr int ClassIconGroup = 139;
constexpr int AcceleratorTable = 109;
constexpr int AboutDialog = 103;
constexpr std::uint32_t MessageBoxOk = 0x0;
constexpr std::uint32_t MessageBoxIconWarning = 0x30;

// Returns 1 for a message it has handled and 0 to leave it to the system's dialog handling. On
// WmInitDialog the 1 also lets the system choose the control that gets the focus.
std::intptr_t aboutProcedure(os::dialog::WindowHandle dialog, std::uint32_t message,
                             std::uintptr_t wParam, std::intptr_t) {
    if (message == os::dialog::WmInitDialog)
        return 1;
    const std::uintptr_t command = wParam & 0xFFFF;
    // Escape and the title bar's close button arrive as IdCancel too, so this one test covers
    // every usual way out of the dialog.
    if (message == os::window::WmCommand &&
        (command == os::dialog::IdOk || command == os::dialog::IdCancel)) {
        if (!os::dialog::endModal(dialog, static_cast<std::intptr_t>(command)))
            annex::diagnostics() << "The About dialog could not be ended (error " << os::lastError()
                                 << ")" << std::endl;
        return 1;
    }
    return 0;
}

} // namespace

OsTrayShell::OsTrayShell() = default;

OsTrayShell::~OsTrayShell() {
    // The application that took the events may be gone already.
    events_ = nullptr;
    // Destroying the window sends WmDestroy to procedure() at once; with events_ cleared it goes
    // to the default handling.
    if (window_ != nullptr)
        os::window::destroyWindow(window_);
    // The class can only be unregistered once its window is gone. The name is empty unless
    // registration succeeded.
    if (!className_.empty() &&
        !os::window::unregisterClass(os::window::executableModule(), className_))
        annex::diagnostics() << "The main window's class could not be unregistered (error "
                             << os::lastError() << ")" << std::endl;
}

std::string OsTrayShell::programPath() const {
    return os::executablePath();
}

void OsTrayShell::startHiddenProgram(const std::string& path) {
    // One program is tracked at a time: a second start replaces the handle, and
    // terminateStartedProgram() then reaches only the later one.
    child_.reset(os::process::startHiddenProgram(path));
    if (!child_)
        annex::diagnostics() << path << " could not be started (error " << os::lastError() << ")"
                             << std::endl;
}

void OsTrayShell::terminateStartedProgram() {
    if (child_ && !os::process::terminateProcess(child_.get(), 0))
        annex::diagnostics() << "The on-screen display program could not be ended (error "
                             << os::lastError() << ")" << std::endl;
    child_.reset();
}

bool OsTrayShell::claimSingleInstance(const std::string& name) {
    bool existed = false;
    // The program's mutex names are ASCII.
    mutex_.reset(os::mutex::create(std::wstring(name.begin(), name.end()), true, existed));
    if (!mutex_) {
        // Without the mutex the program cannot tell; it runs rather than not at all.
        annex::diagnostics() << "The single-instance mutex could not be created (error "
                             << os::lastError() << ")" << std::endl;
        return true;
    }
    // The name belongs to another instance. Its mutex lives as long as any handle to it is open,
    // so this one is closed at once and the name becomes free when the other instance lets go.
    if (existed)
        mutex_.reset();
    return !existed;
}

void OsTrayShell::releaseSingleInstance() {
    mutex_.reset();
}

// Unlike startHiddenProgram(), this keeps no handle, so terminateStartedProgram() does not affect
// the tool.
bool OsTrayShell::startHiddenTool(const std::string& path, const std::string& parameters) {
    if (os::shell::openHidden(path, parameters))
        return true;
    annex::diagnostics() << path << " could not be started (error " << os::lastError() << ")"
                         << std::endl;
    return false;
}

void OsTrayShell::sleep(std::uint32_t milliseconds) {
    os::sleepMilliseconds(milliseconds);
}

std::intptr_t OsTrayShell::procedure(os::window::WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam) {
    // The creation parameter is the shell that createMainWindow() passed as this. Messages that
    // arrive before this one find no shell and take the default path below.
    if (message == os::window::WmNcCreate)
        os::window::setUserData(window, os::window::creationParameter(lParam));
    auto* shell = static_cast<OsTrayShell*>(os::window::userData(window));
    if (shell == nullptr || shell->events_ == nullptr)
        return os::window::defaultProcedure(window, message, wParam, lParam);
    switch (message) {
    // WmClose is not passed on, so the window stays until the application destroys it. That then
    // brings WmDestroy to the same handler, which must cope with being called more than once.
    case os::window::WmClose:
    case os::window::WmDestroy:
        shell->events_->onCloseOrDestroy();
        return 0;
    case os::window::WmCommand:
        // The low 16 bits hold the command; the high ones tell where it came from. An accelerator
        // key for command 104 arrives as 0x00010068, and the mask leaves 0x68 = 104.
        shell->events_->onCommand(static_cast<std::uint32_t>(wParam & 0xFFFF));
        return 0;
    // The message number given to addTrayIcon()'s icon, under which the system reports what the
    // user does with it.
    case TrayCallbackMessage:
        shell->events_->onTrayCallback(wParam, lParam);
        return 0;
    default:
        return os::window::defaultProcedure(window, message, wParam, lParam);
    }
}

bool OsTrayShell::createMainWindow(ITrayWindowEvents& events) {
    // Set before the window exists, because creating it already sends messages to procedure().
    events_ = &events;
    const auto module = os::window::executableModule();
    std::u16string title;
    std::u16string className;
    if (!os::resources::loadString(TitleString, WindowTextLength, title) ||
        !os::resources::loadString(ClassNameString, WindowTextLength, className)) {
        annex::diagnostics() << "The main window's title and class name could not be loaded (error "
                             << os::lastError() << ")" << std::endl;
        return false;
    }
    os::window::ClassLook look;
    look.style = os::window::RedrawOnResize;
    look.iconGroup = ClassIconGroup;
    look.arrowCursor = true;
    look.background = os::window::WindowColourBackground;
    if (!os::window::registerClass(module, className, &OsTrayShell::procedure, 0, look)) {
        annex::diagnostics() << "The main window's class could not be registered (error "
                             << os::lastError() << ")" << std::endl;
        return false;
    }
    // Remembered only after registration, so that the destructor knows there is a class to
    // unregister, even if creating the window fails.
    className_ = className;
    window_ = os::window::createWindow(module, className, title, os::window::OverlappedWindowStyle,
                                       nullptr, this);
    if (window_ == nullptr)
        annex::diagnostics() << "The main window could not be created (error " << os::lastError()
                             << ")" << std::endl;
    return window_ != nullptr;
}

void OsTrayShell::destroyMainWindow() {
    // The icon belongs to the window: once the window is forgotten it can no longer be named.
    removeTrayIcon();
    // window_ is cleared before the call, since WmDestroy reaches the events while destroyWindow()
    // is still running. A handler that calls back into destroyMainWindow() then finds nothing left
    // to destroy.
    if (window_ != nullptr)
        os::window::destroyWindow(std::exchange(window_, nullptr));
}

bool OsTrayShell::taskbarExists() const {
    return os::tray::taskbarExists();
}

void OsTrayShell::addTrayIcon() {
    iconShown_ = os::tray::addIcon(window_, TrayIconId, TrayCallbackMessage, "ICON.ico", TrayTip);
    if (!iconShown_)
        annex::diagnostics() << "The notification-area icon could not be added (error "
                             << os::lastError() << ")" << std::endl;
}

void OsTrayShell::removeTrayIcon() {
    // The flag is cleared whether or not the removal succeeds, so each added icon gets one attempt
    // and a repeated call does nothing.
    if (window_ != nullptr && std::exchange(iconShown_, false) &&
        !os::tray::removeIcon(window_, TrayIconId))
        annex::diagnostics() << "The notification-area icon could not be removed (error "
                             << os::lastError() << ")" << std::endl;
}

void OsTrayShell::showMenu(const std::vector<TrayMenuItem>& items) {
    std::vector<os::tray::MenuItem> menu;
    for (const TrayMenuItem& item : items)
        menu.push_back({item.command, item.text, item.checked});
    if (!os::tray::showPopupMenu(window_, menu))
        annex::diagnostics() << "The menu could not be shown (error " << os::lastError() << ")"
                             << std::endl;
}

void OsTrayShell::showWarning(const std::string& text, const std::string& caption) {
    os::showMessageBox(text, caption, MessageBoxOk | MessageBoxIconWarning);
}

void OsTrayShell::showAbout() {
    // Blocks until aboutProcedure() ends the dialog. The button that closed it makes no difference
    // here; only -1, a dialog that never opened, is reported.
    if (os::dialog::runModal(AboutDialog, window_, &aboutProcedure) == -1)
        annex::diagnostics() << "The About dialog could not be shown (error " << os::lastError()
                             << ")" << std::endl;
}

int OsTrayShell::runMessageLoop() {
    const os::window::AcceleratorTable keys = os::window::loadAccelerators(AcceleratorTable);
    // A missing table costs only the About keys; the loop runs without it.
    if (keys == nullptr)
        annex::diagnostics() << "The About command's keys could not be loaded (error "
                             << os::lastError() << ")" << std::endl;
    os::window::Message message;
    int answer = 0;
    // A positive answer is a message, 0 is the quit message and a negative one is a failure.
    while ((answer = os::window::getMessage(message)) > 0) {
        // A translated key has already been delivered as WmCommand, so dispatching it as well
        // would handle it twice.
        if (keys != nullptr && os::window::translateAccelerator(message.window, keys, message))
            continue;
        os::window::translateMessage(message);
        os::window::dispatchMessage(message);
    }
    if (answer < 0)
        annex::diagnostics() << "The message loop failed (error " << os::lastError() << ")"
                             << std::endl;
    // The quit message carries the code given to postQuit(): postQuit(3) makes this return 3.
    // After a failure the message holds no such code, so the result is 0.
    return answer < 0 ? 0 : static_cast<int>(message.wParam);
}

// Must run on the thread of the message loop, because the quit message goes to the calling
// thread's own queue.
void OsTrayShell::postQuit(int code) {
    os::window::postQuitMessage(code);
}

} // namespace vx::app::tray
