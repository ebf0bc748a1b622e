/*
 * Keeps what happens to a window in a WindowRecord that the desktop owns, so a test can still read
 * it after the tested code has dropped its window object. createWindow() adds a record and hands
 * out a RecordingOsdWindow that writes into it, and window() gives the test that record. The
 * desktop must therefore outlive the windows it created.
 */
#pragma once
// A desktop and windows that record what the on-screen display does with them.

#include "monitor-tools/osd/OsdWindow.h"

#include <vector>

namespace vx::app::trayui::test {

struct WindowRecord {
    IOsdWindowEvents* events = nullptr;
    bool exists = true;
    bool visible = false;
    std::uint32_t level = 0;
    int left = 0;
    int top = 0;
    int width = 400;
    int height = 80;
};

class RecordingOsdWindow final : public IOsdWindow {
public:
    explicit RecordingOsdWindow(WindowRecord& record) : record_(record) {}
    void setEvents(IOsdWindowEvents* events) override { record_.events = events; }
    bool exists() const override { return record_.exists; }
    void setLevel(std::uint32_t position) override { record_.level = position; }
    void show() override { record_.visible = true; }
    void hide() override { record_.visible = false; }
    void size(int& width, int& height) const override {
        width = record_.width;
        height = record_.height;
    }
    void moveTo(int left, int top) override {
        record_.left = left;
        record_.top = top;
    }
    void destroy() override {
        record_.exists = false;
        record_.visible = false;
    }

private:
    WindowRecord& record_;
};

class RecordingOsdDesktop final : public IOsdDesktop {
public:
    bool displayOrigin(std::uint32_t deviceIndex, int& x, int& y) const override {
        // For another index the caller's x and y stay untouched.
        if (deviceIndex != originIndex)
            return false;
        x = originX;
        y = originY;
        return true;
    }
    bool taskbar(int& top, int& height) const override {
        // Both numbers are written even without a taskbar, so a caller must go by the result.
        top = taskbarTop;
        height = taskbarHeight;
        return hasTaskbar;
    }
    std::unique_ptr<IOsdWindow> createWindow() override {
        windows.emplace_back(std::make_unique<WindowRecord>());
        return std::make_unique<RecordingOsdWindow>(*windows.back());
    }
    // at() throws std::out_of_range for a window that was not created yet.
    WindowRecord& window(std::size_t index = 0) { return *windows.at(index); }

    std::uint32_t originIndex = 0;
    int originX = 0;
    int originY = 0;
    bool hasTaskbar = false;
    int taskbarTop = 0;
    int taskbarHeight = 0;
    // Held by pointer, so that the records stay in place for their windows while the vector grows.
    std::vector<std::unique_ptr<WindowRecord>> windows;
};

} // namespace vx::app::trayui::test
