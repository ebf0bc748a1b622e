/*
 * Builds a head together with the management protocol it runs on.
 */
#include "core/device/topology/HeadFactory.h"

#include "core/device/protocol/HeadManagementProtocolImpl.h"
#include "core/device/topology/HeadImpl.h"

namespace vx::nazo::vx3::device {

std::unique_ptr<Head> DefaultHeadFactory::create(std::uint8_t head, ManagementProtocolIo& io,
                                                 transport::Transport& transport,
                                                 const PageLayoutParameters& layout) {
    // The new protocol is handed straight to the head, and both get the same number so that they
    // address one pipeline.
    return std::make_unique<HeadImpl>(transport, createHeadManagementProtocol(io, head, layout),
                                      head);
}

} // namespace vx::nazo::vx3::device
