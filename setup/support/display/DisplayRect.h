#pragma once
// The narrow view of a desktop display that the layout code works on: where it is, how large it
// is and whether it is the primary one.

#include <cstdint>
#include <ostream>
#include <string>

namespace vx::sys::display {

struct DisplayPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const DisplayPosition&, const DisplayPosition&) = default;
};

struct DisplaySize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const DisplaySize&, const DisplaySize&) = default;
};

// "x,y".
inline std::ostream& operator<<(std::ostream& stream, const DisplayPosition& position) {
    return stream << position.x << ',' << position.y;
}

// Bits of the text forms of displays.
enum DisplayTextFlags : unsigned {
    // The identity's long text instead of the device name.
    TextLongIdentity = 1,
    // Items on lines of their own instead of separated by blanks.
    TextLines = 2,
    TextLabels = 4,
    // Every available mode instead of their number.
    TextModeList = 8,
};

class IDisplayRect {
public:
    virtual bool isPrimary() const = 0;
    virtual DisplaySize size() const = 0;
    virtual DisplayPosition position() const = 0;
    virtual void setPosition(DisplayPosition position) = 0;
    virtual std::string toString(unsigned flags) const = 0;
    virtual ~IDisplayRect() = default;
};

} // namespace vx::sys::display
