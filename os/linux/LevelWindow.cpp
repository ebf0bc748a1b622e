// A model of the level window: its state is kept, nothing is drawn.

#include "os/LevelWindow.h"

#include "os/Error.h"
#include "os/Resources.h"

#include <cstring>

namespace vx::os::levelwindow {

namespace {

constexpr int DialogType = 5;

std::uint16_t templateWord(const std::string& bytes, std::size_t at) {
    std::uint16_t value = 0;
    if (at + 2 <= bytes.size())
        std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

// A template's width and height in pixels; false for bytes too short to be a template.
bool templateSize(const std::string& bytes, int& width, int& height) {
    // An extended template starts with version 1 and 0xFFFF; its size comes later.
    const bool extended = templateWord(bytes, 0) == 1 && templateWord(bytes, 2) == 0xFFFF;
    const std::size_t at = extended ? 22 : 14;
    if (bytes.size() < at + 4)
        return false;
    // Dialog units are quarters of the base width and eighths of the base height, rounded.
    width = (templateWord(bytes, at) * 6 + 2) / 4;
    height = (templateWord(bytes, at + 2) * 13 + 4) / 8;
    return true;
}

} // namespace

struct LevelWindowObject {
    LevelWindowStyle style;
    int width = 0;
    int height = 0;
    LevelWindowEvents* events = nullptr;
    std::uint32_t level = 0;
    bool visible = false;
    int left = 0;
    int top = 0;
};

LevelWindow createLevelWindow(const LevelWindowStyle& style, LevelWindowEvents* events) {
    std::string dialog;
    if (!resources::load(DialogType, style.dialogTemplate, 0, dialog))
        return nullptr;
    int width = 0;
    int height = 0;
    if (!templateSize(dialog, width, height)) {
        setLastError(ErrorInvalidData);
        return nullptr;
    }
    auto* window = new LevelWindowObject;
    window->style = style;
    window->width = width;
    window->height = height;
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
    width = window->width;
    height = window->height;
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
