#pragma once
// What the on-screen display needs of its window and of the desktop, declared here and answered
// by the platform's windows in the program (and by recording models in the tests).

#include <cstdint>
#include <memory>

namespace vx::app::trayui {

// Delivered on the thread that runs the program's message loop.
class IOsdWindowEvents {
public:
    virtual ~IOsdWindowEvents() = default;
    virtual void onCloseRequest() = 0;
    // True when the command was handled.
    virtual bool onCommand(std::uint32_t command) = 0;
    virtual void onTimer(std::uint32_t timerId) = 0;
};

// The display's window: topmost, semi-transparent, rounded, with an icon and a level bar of the
// range 0 to 200, and a one-second timer (number 1) while it exists.
class IOsdWindow {
public:
    virtual ~IOsdWindow() = default;
    virtual void setEvents(IOsdWindowEvents* events) = 0;
    // False once the window has been destroyed.
    virtual bool exists() const = 0;
    virtual void setLevel(std::uint32_t position) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void size(int& width, int& height) const = 0;
    // Moves the window, keeping its size, and repaints it.
    virtual void moveTo(int left, int top) = 0;
    // Stops the timer and destroys the window.
    virtual void destroy() = 0;
};

class IOsdDesktop {
public:
    virtual ~IOsdDesktop() = default;
    // The top-left corner of the display device at that position of the platform's display
    // enumeration, when that device is attached to the desktop.
    virtual bool displayOrigin(std::uint32_t deviceIndex, int& x, int& y) const = 0;
    // The taskbar's top and height, when there is a taskbar.
    virtual bool taskbar(int& top, int& height) const = 0;
    virtual std::unique_ptr<IOsdWindow> createWindow() = 0;
};

} // namespace vx::app::trayui
