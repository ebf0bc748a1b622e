#pragma once
// Keeps a viewer's rotation and source mode. Two kinds: for a system whose desktop rotates
// itself (the viewer asks the source for a rotation and follows what the source reports), and
// for one that does not (the viewer turns the picture itself). Used on the viewer-provider
// thread only.

#include "core/pixel/geometry/Rotation.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vx::viewer::nazo {

class IMonitorInfo;

// Width, height and two further values, as the source sends them.
using SourceMode = std::array<std::int32_t, 4>;

class ModeSetter {
public:
    // What the mode setter asks of its viewer.
    class Callback {
    public:
        virtual ~Callback() = default;
        virtual void rotationRequested(sys::geometry::Rotation rotation) = 0;
        virtual void capabilitiesChanged() = 0;
        virtual void rotationChanged(bool swapped) = 0;
    };

    virtual ~ModeSetter() = default;
    virtual sys::geometry::Rotation getRotation() const = 0;
    virtual sys::geometry::Rotation getRequestedRotation() const = 0;
    // The viewer's configuration asks for a rotation.
    virtual void requestRotation(sys::geometry::Rotation rotation) = 0;
    // The source reports a rotation; fromDesktop is the flag of its rotation event.
    virtual void setRotation(sys::geometry::Rotation rotation, bool fromDesktop) = 0;
    virtual SourceMode getMode() const = 0;
    virtual void setMode(const SourceMode& mode) = 0;
};

// Both keep the callback and the monitor information by reference: the viewer owns all three.
std::shared_ptr<ModeSetter> makeOsSupportsRotatedResolutions(ModeSetter::Callback& callback,
                                                             IMonitorInfo& monitorInfo);
std::shared_ptr<ModeSetter> makeOsDoesNotSupportRotatedResolutions(ModeSetter::Callback& callback,
                                                                   IMonitorInfo& monitorInfo);

} // namespace vx::viewer::nazo
