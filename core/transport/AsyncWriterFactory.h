#pragma once
// One asynchronous bulk writer per OUT endpoint for the life of a device stack, so that every
// stream on an endpoint shares one writer and one order of transfers. Each writer gets the
// endpoint's packet size from the configuration descriptor and the zero-length mask of the
// chip's boundary; all of them share the link's failure, so that the first to fail ends the
// others' waits.

#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/platform/usb/async/AsyncWriter.h"
#include "core/platform/usb/handles/Handle.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::transport {

class AsyncWriterFactory {
public:
    struct Result {
        sys::usb::AsyncWriter* writer;
        bool created;
    };
    virtual ~AsyncWriterFactory() = default;
    // Safe from any thread: the same endpoint always gives the same writer.
    virtual Result writerFor(std::uint8_t endpoint) = 0;
};

class DefaultAsyncWriterFactory : public AsyncWriterFactory, public sys::Logger::Logged {
public:
    // The handle is not owned: the connection controller keeps it open. A boundary other than 0
    // or a power of two from 2 to 65536 is an assertion failure.
    DefaultAsyncWriterFactory(sys::usb::Handle* handle,
                              std::unique_ptr<sys::usb::AsyncTransferWatcherFactory> watcherFactory,
                              std::int32_t zeroLengthBoundary);
    ~DefaultAsyncWriterFactory() override;

    Result writerFor(std::uint8_t endpoint) override;

    // The boundary for writers made from now on; writers made already keep theirs. A factory
    // made by a default build meets the Korren boundary this way when the Korren transport is
    // built over it, so that the Korren endpoints' writers get it.
    void setZeroLengthBoundary(std::int32_t zeroLengthBoundary);

    // What the writer of the endpoint is made with.
    struct Masks {
        std::uint32_t packetMask;
        std::uint32_t zeroLengthMask;
    };
    Masks masksFor(std::uint8_t endpoint);

private:
    std::unique_ptr<sys::usb::AsyncTransferWatcherFactory> watcherFactory_;
    std::map<std::uint8_t, std::unique_ptr<sys::usb::AsyncWriter>> writers_;
    sys::usb::Handle* handle_;
    sys::CriticalSection lock_;
    std::int32_t zeroLengthMask_;
    const std::shared_ptr<sys::usb::LinkFailure> link_ = std::make_shared<sys::usb::LinkFailure>();
};

// The maximum packet size of the endpoint in raw configuration descriptor bytes; 0 when it is
// not there or the descriptors are malformed (a zero length byte, one running past the end).
std::uint32_t endpointMaxPacketSize(const std::vector<std::uint8_t>& descriptor,
                                    std::uint8_t endpoint);

} // namespace vx::nazo::vx3::transport
