#pragma once
// Builds the transport of one adapter from its connection name.

#include "core/sys/object/WeakIdentity.h"
#include "core/transport/Transport.h"

#include <memory>
#include <stdexcept>

namespace vx::nazo::vx3::transport {

// "Control transfer error.": the adapter is there but none of its descriptor texts could be read.
class TransportCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TransportFactory {
public:
    virtual ~TransportFactory() = default;
    // Each answers null when no transport could be made.
    virtual std::unique_ptr<Transport> createTransport() = 0;
    virtual std::unique_ptr<Transport> createKorrenTransport() = 0;
    // previous, the transport made earlier for the same adapter (may be null), is consumed.
    virtual std::unique_ptr<Transport>
    createKorrenTransport(std::unique_ptr<Transport> previous) = 0;
    // The arrival of the bus device the factory's transports were opened on; empty while it
    // opened none, and for transports on no bus (network, file).
    virtual sys::WeakIdentity openedDevice() const = 0;
};

} // namespace vx::nazo::vx3::transport
