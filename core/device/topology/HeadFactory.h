#pragma once
// Makes a device's heads: each over its own management protocol and out stream.

#include "core/device/protocol/ManagementProtocolIo.h"
#include "core/device/topology/Head.h"
#include "core/transport/Transport.h"

#include <memory>

namespace vx::nazo::vx3::device {

class HeadFactory {
public:
    virtual ~HeadFactory() = default;
    // "Unknown head id" for a head above 7.
    virtual std::unique_ptr<Head> create(std::uint8_t head, ManagementProtocolIo& io,
                                         transport::Transport& transport,
                                         const PageLayoutParameters& layout) = 0;
};

class DefaultHeadFactory : public HeadFactory {
public:
    std::unique_ptr<Head> create(std::uint8_t head, ManagementProtocolIo& io,
                                 transport::Transport& transport,
                                 const PageLayoutParameters& layout) override;
};

} // namespace vx::nazo::vx3::device
