#pragma once
// A small on-screen level display: a topmost, semi-transparent pop-up tool window with rounded
// corners, without caption, holding a smooth level bar, with a window timer; and where the
// platform's display devices sit on the desktop.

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
    int width = 396;
    int height = 75;
    std::uint8_t alpha = 255;
    int cornerEllipse = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    // The bar's place in the window and its range (step 1).
    int barLeft = 92;
    int barTop = 28;
    int barWidth = 243;
    int barHeight = 23;
    std::uint32_t levelRange = 200;
    std::uint32_t timerId = 1;
    std::uint32_t timerMs = 1000;
};

// Created hidden; null with lastError() on failure.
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
