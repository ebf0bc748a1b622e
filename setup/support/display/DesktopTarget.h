#pragma once
// One display target (an output of an adapter), keyed by adapter id and target id, with its
// availability, rotation and output technology. A change of rotation is reported as a
// DesktopTargetEvent.

#include "core/pixel/geometry/Rotation.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <string>

namespace vx::sys::display {

// True: the rotation changed.
struct DesktopTargetEvent {
    bool rotationChanged = false;
};

struct DesktopTargetKey {
    std::uint32_t adapterLow = 0;
    std::int32_t adapterHigh = 0;
    std::uint32_t targetId = 0;
    friend bool operator==(const DesktopTargetKey&, const DesktopTargetKey&) = default;
    std::int64_t adapterId() const {
        return static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(adapterHigh)) << 32) |
            adapterLow);
    }
};

class DesktopTarget : public EventTemplate<DesktopTargetEvent>::Source, public Logger::Logged {
public:
    DesktopTarget(std::int64_t adapterId, std::uint32_t targetId);
    DesktopTarget(const DesktopTarget&) = delete;
    DesktopTarget& operator=(const DesktopTarget&) = delete;

    const DesktopTargetKey& key() const { return key_; }
    // The adapter id in signed decimal, ".", the target id in lower-case hexadecimal.
    std::string keyText() const;
    // "Target <key> <availability> <rotation> <output technology>".
    std::string toString() const;

    std::int32_t availability() const { return availability_; }
    void setAvailability(std::int32_t availability) { availability_ = availability; }
    geometry::Rotation rotation() const { return rotation_; }
    void setRotation(geometry::Rotation rotation) { rotation_ = rotation; }
    std::int32_t outputTechnology() const { return outputTechnology_; }
    void setOutputTechnology(std::int32_t technology) { outputTechnology_ = technology; }

    // Takes the other's key, availability, rotation and output technology; raises the event
    // once when the rotation changed.
    void updateFrom(const DesktopTarget& other);

private:
    std::int32_t availability_ = 1;
    geometry::Rotation rotation_ = geometry::Rotation::Rotate0;
    DesktopTargetKey key_;
    std::uint32_t fourthWord_ = 0;
    std::int32_t outputTechnology_ = 0;
    std::uint8_t rotationFlag_ = 0;
};

} // namespace vx::sys::display
