#pragma once
// What the director and its helpers need of the viewer provider (adapter outputs turned into
// viewers) and of the device manager behind it. Both are built by the display components that
// the viewer and device subsystems install (DisplayComponents.h); the director reaches them only
// through these interfaces. Every query may wait for the provider's own thread.

#include "core/dez/IViewerProvider.h"
#include "core/dez/config/Configuration.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/object/WeakIdentity.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vx::tk::posixvxm {

// What the provider knows of a viewer. For a name it does not know: PID 0, no valid monitor,
// empty texts.
struct ViewerInformation {
    std::uint32_t pid = 0;
    bool monitorValid = false;
    // The monitor's model and unit; empty unless the monitor description is valid. Supplied by
    // the device: sanitise before it names anything in the registry.
    std::string monitorIdentity;
    // Manufacturer letters and product code.
    std::string monitorHardwareId;
    // The viewer's name as the provider keeps it.
    std::string name;
};

// The device behind a viewer's connection name.
struct DeviceDescription {
    // The connection name, "^" and the output index.
    std::string identifier;
    std::uint32_t announcementValue = 0;
    std::array<std::uint8_t, 3> descriptor{};
    // The arrival of the adapter's bus device that its device was built on; empty for a device
    // on no bus, and for a name no viewer has.
    sys::WeakIdentity arrival;
};

// Raised by the provider on its thread; kind RotationOrContentHintChanged after a viewer's
// rotation or content hint changed.
struct NazoViewerProviderEvent {
    static constexpr std::int32_t RotationOrContentHintChanged = 0;
    std::int32_t kind = RotationOrContentHintChanged;
};

namespace contentHint {
enum Enum : std::int32_t { Undefined = 0, Video = 1, Text = 2, Auto = 3 };
}

// A viewer's stored configuration; its type is the viewer's own ("NazoViewer").
class ViewerConfiguration : public dez::Configuration {
public:
    using dez::Configuration::Configuration;
    // The viewer's name.
    virtual std::string identity() const = 0;
    virtual contentHint::Enum contentHint() const = 0;
    virtual void setContentHint(contentHint::Enum hint) = 0;
};

// The DDC/CI request handed to a monitor: the first `length` bytes of a 64-byte block.
struct DdcCiRequest {
    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
};

class IDdcCiDisplayDevice {
public:
    virtual ~IDdcCiDisplayDevice() = default;
    virtual bool ddcCiWrite(DdcCiRequest& request) = 0;
    // On true the block holds the monitor's answer.
    virtual bool ddcCiRead(DdcCiRequest& request) = 0;
};

// One viewer's services beyond pairing.
class INazoViewerInterface {
public:
    virtual ~INazoViewerInterface() = default;
    // The monitor on the viewer's output; null when there is none. Lives as long as this
    // interface.
    virtual IDdcCiDisplayDevice* ddcDevice() = 0;
};

class IDisplayViewerProvider : public dez::IViewerProvider {
public:
    virtual ViewerInformation viewerInformation(const std::string& viewerName) = 0;
    virtual DeviceDescription deviceDescription(const std::string& connectionName) = 0;
    // Null for a handle the provider does not know.
    virtual std::shared_ptr<INazoViewerInterface> viewerInterface(const void* viewerHandle) = 0;
    virtual std::unique_ptr<ViewerConfiguration>
    newViewerConfiguration(const std::string& viewerName) = 0;
    virtual sys::EventTemplate<NazoViewerProviderEvent>::Source& nazoEvents() = 0;
};

// The device manager of all adapter generations; the director keeps it for its whole life.
class IDeviceManager {
public:
    virtual ~IDeviceManager() = default;
};

} // namespace vx::tk::posixvxm
