#pragma once
// Where a head group's heads and outputs come from: Korren adapters report their groups (and
// changes to them); every other adapter has one fixed group of all its heads and outputs.

#include "core/device/device/ChipFamily.h"
#include "core/device/protocol/HeadGroupManagementProtocol.h"
#include "core/device/protocol/ManagementProtocolIo.h"

#include <memory>

namespace vx::nazo::vx3::device {

class HeadGroupManagementProtocolFactory {
public:
    virtual ~HeadGroupManagementProtocolFactory() = default;
    virtual std::unique_ptr<HeadGroupManagementProtocol>
    create(ManagementProtocolIo& io, std::uint8_t group, std::uint32_t option) = 0;
};

class GenericHeadGroupManagementProtocolFactory : public HeadGroupManagementProtocolFactory {
public:
    GenericHeadGroupManagementProtocolFactory(std::uint8_t headCount, std::uint8_t outputCount,
                                              ChipFamily chipFamily)
        : headCount_(headCount), outputCount_(outputCount), chipFamily_(chipFamily) {}

    std::unique_ptr<HeadGroupManagementProtocol>
    create(ManagementProtocolIo& io, std::uint8_t group, std::uint32_t option) override;

private:
    std::uint8_t headCount_;
    std::uint8_t outputCount_;
    ChipFamily chipFamily_;
};

// Heads 0 to headCount - 1 and outputs 0 to outputCount - 1; never changes, raises nothing.
std::unique_ptr<HeadGroupManagementProtocol>
createFixedHeadGroupManagementProtocol(std::uint8_t headCount, std::uint8_t outputCount);

} // namespace vx::nazo::vx3::device
