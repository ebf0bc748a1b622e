/*
 * Builds the object that tells which heads and outputs a head group has, choosing by chip family.
 * A Korren chip gets the implementation that works over the management I/O; any other chip gets a
 * fixed one, whose two number lists are filled at construction and handed out as copies.
 */
#include "core/device/topology/HeadGroupManagementProtocolFactory.h"

#include "core/device/protocol/HeadGroupManagementProtocolImpl.h"

#include <numeric>

namespace vx::nazo::vx3::device {

namespace {

class FixedHeadGroupManagementProtocol : public HeadGroupManagementProtocol {
public:
    FixedHeadGroupManagementProtocol(std::uint8_t headCount, std::uint8_t outputCount)
        : heads_(headCount), outputs_(outputCount) {
        // Counts up from zero: a head count of 2 gives 0 and 1, and a count of 0 leaves the list
        // empty.
        std::iota(heads_.begin(), heads_.end(), 0u);
        std::iota(outputs_.begin(), outputs_.end(), std::uint8_t{0});
    }

    std::vector<std::uint32_t> heads() override { return heads_; }
    std::vector<std::uint8_t> outputs() override { return outputs_; }
    std::uint16_t enableEvents(std::uint32_t) override { return 0; }

private:
    std::vector<std::uint32_t> heads_;
    std::vector<std::uint8_t> outputs_;
};

} // namespace

std::unique_ptr<HeadGroupManagementProtocol>
createFixedHeadGroupManagementProtocol(std::uint8_t headCount, std::uint8_t outputCount) {
    return std::make_unique<FixedHeadGroupManagementProtocol>(headCount, outputCount);
}

std::unique_ptr<HeadGroupManagementProtocol>
GenericHeadGroupManagementProtocolFactory::create(ManagementProtocolIo& io, std::uint8_t group,
                                                  std::uint32_t option) {
    // Only this branch uses io, group and option; the fixed protocol depends on the stored counts
    // alone.
    if (chipFamily_ == ChipFamily::Korren)
        return createHeadGroupManagementProtocol(io, group, option);
    return createFixedHeadGroupManagementProtocol(headCount_, outputCount_);
}

} // namespace vx::nazo::vx3::device
