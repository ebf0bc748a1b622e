/*
 * Stands in for the desktop: requests are written as text lines to one log, in call order, so a
 * test can compare a whole run with a list. Public fields set beforehand decide the answers, such
 * as whether another instance exists or the window can be created. The message loop is a function
 * supplied by the test, which plays the user by calling the window events directly.
 */
#pragma once
// A desktop that records what the tray utility asks of it, and runs a script as its message loop.

#include "monitor-tools/tray/TrayShell.h"

#include <functional>
#include <string>
#include <vector>

namespace vx::app::tray::test {

class RecordingTrayShell final : public ITrayShell {
public:
    explicit RecordingTrayShell(std::string program) : program_(std::move(program)) {}

    std::string programPath() const override { return program_; }
    void startHiddenProgram(const std::string& path) override { log.push_back("start " + path); }
    void terminateStartedProgram() override { log.push_back("terminate"); }
    bool claimSingleInstance(const std::string& name) override {
        log.push_back("mutex " + name);
        return !otherInstance;
    }
    void releaseSingleInstance() override { log.push_back("release mutex"); }
    bool startHiddenTool(const std::string& path, const std::string& parameters) override {
        log.push_back("tool " + path + " " + parameters);
        return toolStarts;
    }
    // Waits return at once and are kept apart from the log, so the expected logs need no entries
    // for them.
    void sleep(std::uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
    bool createMainWindow(ITrayWindowEvents& windowEvents) override {
        events = &windowEvents;
        log.push_back("window");
        return windowCreated;
    }
    void destroyMainWindow() override {
        log.push_back("destroy window");
        // Reports the destruction back to the application, as a real window would. The pointer is
        // set by createMainWindow, which must have run first.
        events->onCloseOrDestroy();
    }
    bool taskbarExists() const override {
        // Counts down the polls that are to fail: with 2, the first two calls answer false and the
        // third true. The counter is mutable because this query is const.
        if (taskbarAbsentPolls > 0) {
            --taskbarAbsentPolls;
            return false;
        }
        return true;
    }
    void addTrayIcon() override { log.push_back("add icon"); }
    void removeTrayIcon() override { log.push_back("remove icon"); }
    void showMenu(const std::vector<TrayMenuItem>& items) override {
        std::string line = "menu";
        for (const TrayMenuItem& item : items)
            line += " " + std::to_string(item.command) + ":" + item.text +
                    (item.checked ? "[x]" : "[ ]");
        log.push_back(line);
    }
    void showWarning(const std::string& text, const std::string& caption) override {
        log.push_back("box " + caption + ": " + text);
    }
    void showAbout() override { log.push_back("about"); }
    int runMessageLoop() override {
        log.push_back("loop");
        // Without a script the loop ends at once. The result is the code of the last postQuit, or
        // 0 if there was none.
        if (script)
            script(*events);
        return quitCode;
    }
    void postQuit(int code) override {
        log.push_back("quit " + std::to_string(code));
        quitCode = code;
    }

    std::vector<std::string> log;
    std::vector<std::uint32_t> sleeps;
    bool otherInstance = false;
    bool toolStarts = true;
    bool windowCreated = true;
    mutable int taskbarAbsentPolls = 0;
    int quitCode = 0;
    ITrayWindowEvents* events = nullptr;
    std::function<void(ITrayWindowEvents&)> script;

private:
    std::string program_;
};

} // namespace vx::app::tray::test
