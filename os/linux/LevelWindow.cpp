// A model of the level window: its state is kept, nothing is drawn.

#include "os/LevelWindow.h"

namespace vx::os::levelwindow {

struct LevelWindowObject {
    LevelWindowStyle style;
    LevelWindowEvents* events = nullptr;
    std::uint32_t level = 0;
    bool visible = false;
    int left = 0;
    int top = 0;
};

LevelWindow createLevelWindow(const LevelWindowStyle& style, LevelWindowEvents* events) {
    auto* window = new LevelWindowObject;
    window->style = style;
    window->events = events;
    return window;
}

void setEvents(LevelWindow window, LevelWindowEvents* events) {
    window->events = events;
}

void setLevel(LevelWindow window, std::uint32_t position) {
    window->level = position;
}

void showLevelWindow(LevelWindow window, bool visible) {
    window->visible = visible;
}

void levelWindowSize(LevelWindow window, int& width, int& height) {
    width = window->style.width;
    height = window->style.height;
}

void moveLevelWindow(LevelWindow window, int left, int top) {
    window->left = left;
    window->top = top;
}

void destroyLevelWindow(LevelWindow window) {
    delete window;
}

bool displayDeviceOrigin(std::uint32_t, int&, int&) {
    return false;
}

} // namespace vx::os::levelwindow
