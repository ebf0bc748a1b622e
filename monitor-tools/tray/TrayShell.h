#pragma once
// What the tray utility needs of the desktop, declared here and answered by the platform's
// windows, notification area and processes in the program (and by a recording model in tests).

#include <cstdint>
#include <string>
#include <vector>

namespace vx::app::tray {

constexpr std::uint32_t TrayIconId = 4096;
constexpr std::uint32_t TrayCallbackMessage = 1070;
constexpr const char* TrayTip = "Olvane Ribbex Utility";
constexpr const char* SingleInstanceMutex = "OLVANE_RIBBEX_UTILITY_3835";

enum TrayCommand : std::uint32_t {
    LumisenseCommand = 33,
    AutoRotateCommand = 34,
    AboutCommand = 104,
    ExitCommand = 105,
};

struct TrayMenuItem {
    std::uint32_t command;
    std::string text;
    bool checked;
};

// The main window's messages, delivered on the main thread while it runs the message loop.
class ITrayWindowEvents {
public:
    virtual ~ITrayWindowEvents() = default;
    virtual void onCommand(std::uint32_t command) = 0;
    virtual void onTrayCallback(std::uintptr_t iconId, std::intptr_t mouseMessage) = 0;
    // A close request or the window's destruction.
    virtual void onCloseOrDestroy() = 0;
};

class ITrayShell {
public:
    virtual ~ITrayShell() = default;

    // The program's full file name.
    virtual std::string programPath() const = 0;
    // Starts the program hidden and keeps it for terminateStartedProgram.
    virtual void startHiddenProgram(const std::string& path) = 0;
    virtual void terminateStartedProgram() = 0;
    // Creates the named mutex, owned; false (and nothing held) when it existed already.
    virtual bool claimSingleInstance(const std::string& name) = 0;
    virtual void releaseSingleInstance() = 0;
    // Starts a tool through the shell's "open" verb with its window hidden; false when it could
    // not be started.
    virtual bool startHiddenTool(const std::string& path, const std::string& parameters) = 0;
    virtual void sleep(std::uint32_t milliseconds) = 0;

    // The hidden main window; false when it cannot be created.
    virtual bool createMainWindow(ITrayWindowEvents& events) = 0;
    virtual void destroyMainWindow() = 0;
    virtual bool taskbarExists() const = 0;
    virtual void addTrayIcon() = 0;
    virtual void removeTrayIcon() = 0;
    // A pop-up menu at the cursor, owned by the main window: the chosen item's command comes
    // back through onCommand.
    virtual void showMenu(const std::vector<TrayMenuItem>& items) = 0;
    virtual void showWarning(const std::string& text, const std::string& caption) = 0;
    virtual void showAbout() = 0;
    // Runs the message loop until the quit message; answers its value.
    virtual int runMessageLoop() = 0;
    virtual void postQuit(int code) = 0;
};

} // namespace vx::app::tray
