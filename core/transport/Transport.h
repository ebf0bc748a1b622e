#pragma once
// What a device of the current chip generations talks through: the streams of a stream id and
// one report of link failure.

#include "core/sys/libutils/event/EventTemplate.h"
#include "core/transport/ConnectionController.h"
#include "core/transport/Streams.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::transport {

// Raised when the transport's link has failed.
struct TransportErrorEvent {};

enum class TransportKind { Asynchronous = 0, Direct = 1 };

class Transport : public virtual sys::EventTemplate<TransportErrorEvent>::Source {
public:
    ~Transport() override = default;
    // Throw WrongStreamIdException for a stream id the transport does not carry.
    virtual std::unique_ptr<OutStream> createOutStream(std::uint8_t streamId) = 0;
    virtual std::unique_ptr<InStream> createInStream(std::uint8_t streamId) = 0;
    // Shared by the transport; not to be deleted by the caller.
    virtual device::ConnectionController* connectionController() = 0;
    virtual TransportKind kind() = 0;
};

} // namespace vx::nazo::vx3::transport
