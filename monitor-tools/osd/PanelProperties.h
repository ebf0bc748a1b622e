#pragma once
// The three narrow interfaces through which the on-screen display's state machine drives its
// window: what it shows, what it changes on the monitor, and when it times out.

#include <cstdint>
#include <map>

namespace vx::tk::gui {

struct PanelProperties {
    enum Setting { Brightness = 0, Contrast = 1, Gamma = 2 };
    enum Direction : std::uint32_t { Up = 0, Down = 1 };

    struct Value {
        std::uint32_t value = 0;
        std::uint32_t minimum = 0;
        std::uint32_t maximum = 0;
    };
    // A missing entry reads as {0, 0, 0}.
    using Values = std::map<Setting, Value>;

    // The add-on library's panel-property number of a displayed property.
    static std::uint32_t fromPanelProperty(Setting setting);

    using Handler = void (*)(void* context);

    class View {
    public:
        virtual ~View() = default;
        // False when the display is not to be shown (automatic brightness on, no mode).
        virtual bool show(Setting property, const Values& values) = 0;
        virtual void hide() = 0;
        virtual void setCloseHandler(Handler handler, void* context) = 0;
    };

    class Control {
    public:
        virtual ~Control() = default;
        virtual void change(Setting property, Direction direction) = 0;
    };

    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void setTimeoutHandler(Handler handler, void* context) = 0;
        // Arms the countdown anew.
        virtual void restart() = 0;
    };
};

} // namespace vx::tk::gui
