#pragma once
// The link to one network display found on the network, before any facade exists: it keeps the
// device polled, describes it, and builds its facade once the device is ready. Used by the thread
// that calls the connection type.

#include "core/legacy/device/Nazo.h"
#include "core/legacy/links/LinkConnectionType.h"

#include <memory>

namespace vx::nazo {

class DeviceConn {
public:
    virtual ~DeviceConn() = default;
    virtual bool isConnected() const = 0;
    virtual bool isAvailable() const = 0;
    // Polls the device; throws (and closes the link) when it no longer answers.
    virtual void getAdapterInfo(LinkAdapterInfo& info) = 0;
    // ErrorCodeException 7 unless the device is available.
    virtual std::unique_ptr<Nazo> createNazo() = 0;
};

} // namespace vx::nazo
