#pragma once
// A small on-screen level display: a modeless dialog made from a template among the executable's
// resources (a topmost pop-up tool window without caption, holding a level bar and whatever else
// the template gives it), made semi-transparent with rounded corners, painted in one colour and
// ticked by a window timer; and where the platform's display devices sit on the desktop.
//
// The Linux backend models the window's state; it takes the window's size from the template's
// dialog units at the base units of an 8-point "MS Sans Serif" (6 by 13 pixels).

#include <cstdint>

namespace vx::os::levelwindow {

struct LevelWindowObject;
using LevelWindow = LevelWindowObject*;

// Runs on the thread that created the window, while it dispatches its messages.
class LevelWindowEvents {
public:
    virtual ~LevelWindowEvents() = default;
    virtual void onCloseRequest() = 0;
    virtual bool onCommand(std::uint32_t command) = 0;
    virtual void onTimer(std::uint32_t timerId) = 0;
};

struct LevelWindowStyle {
    // The executable's dialog template and the item of its level bar.
    int dialogTemplate = 0;
    int barItem = 0;
    std::uint8_t alpha = 255;
    int cornerEllipse = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    // The bar's range (step 1).
    std::uint32_t levelRange = 200;
    std::uint32_t timerId = 1;
    std::uint32_t timerMs = 1000;
};

// Created hidden, without owner; null with lastError() on failure (1813 or 1814 for a template
// that the executable does not have).
LevelWindow createLevelWindow(const LevelWindowStyle& style, LevelWindowEvents* events);
void setEvents(LevelWindow window, LevelWindowEvents* events);
void setLevel(LevelWindow window, std::uint32_t position);
void showLevelWindow(LevelWindow window, bool visible);
void levelWindowSize(LevelWindow window, int& width, int& height);
// Moves the window, keeping its size, and repaints it.
void moveLevelWindow(LevelWindow window, int left, int top);
// Stops the timer and destroys the window; the handle is gone afterwards.
void destroyLevelWindow(LevelWindow window);

// The position of the display device at that place of the platform's enumeration
// (EnumDisplayDevices, then its current settings), when it is attached to the desktop.
// Linux has no display devices: always false.
bool displayDeviceOrigin(std::uint32_t deviceIndex, int& x, int& y);

} // namespace vx::os::levelwindow
