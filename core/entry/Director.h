#pragma once
// The display director that the core's top object creates, starts, stops and owns, and the
// DDC/CI path through which the host's DDC calls reach a monitor.

#include "core/sys/engines/MessageQueue.h"
#include "core/sys/power/PowerChangeNotifierHub.h"

#include <cstdint>
#include <memory>

namespace vx::tk::posixvxm {

class IVirtualDisplay;
class ISourceViewerAssociationHelper;

class DDCManager {
public:
    virtual ~DDCManager() = default;
    // At most the first 64 bytes travel; true when the exchange with the monitor succeeded.
    virtual bool write(IVirtualDisplay& display, std::uint8_t* buffer, std::uint32_t size) = 0;
    virtual bool read(IVirtualDisplay& display, std::uint8_t* buffer, std::uint32_t size) = 0;
};

class Director {
public:
    virtual ~Director() = default;
    virtual void start() = 0;
    virtual void reloadConfiguration() = 0;
    virtual void stop() = 0;
    // Null while the director is stopped.
    virtual ISourceViewerAssociationHelper* getAssociationHelper() = 0;
    virtual DDCManager* getDdcManager() = 0;
};

// The display director. The power hub and the message queue are borrowed; both outlive the
// director.
std::unique_ptr<Director> createDirector(std::int32_t viewerLimit,
                                         sys::PowerChangeNotifierHub* powerHub,
                                         sys::MessageQueue* messageQueue);

} // namespace vx::tk::posixvxm
