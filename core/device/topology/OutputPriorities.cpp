/*
 * Looks up a connector kind's rank in one of two fixed tables, chosen by the model part of the
 * connection name.
 */
#include "core/device/topology/OutputPriorities.h"

#include "core/sys/assert/Assert.h"

#include <array>

namespace vx::nazo::vx3::device {

namespace {

std::uint32_t priorityFromTable(const std::array<std::uint32_t, 8>& table, std::uint32_t kind) {
    if (kind >= table.size()) {
        VX_ASSERT_FAILED("connector kind of 0 to 7");
        // Below the lowest table rank of 1, so such a kind sorts as least preferred.
        return 0;
    }
    return table[kind];
}

} // namespace

std::uint32_t DpHdmiDviVgaPriorityProvider::priority(std::uint32_t connectorKind) const {
    // Indexed by connector kind: kind 2 ranks 2 here but 5 in the other table, while kind 1 ranks
    // 6 in both.
    static constexpr std::array<std::uint32_t, 8> table = {1, 6, 2, 3, 4, 5, 5, 3};
    return priorityFromTable(table, connectorKind);
}

std::uint32_t VgaDviHdmiDpPriorityProvider::priority(std::uint32_t connectorKind) const {
    static constexpr std::array<std::uint32_t, 8> table = {1, 6, 5, 4, 3, 2, 2, 4};
    return priorityFromTable(table, connectorKind);
}

OutputPriorityProviderFactory::OutputPriorityProviderFactory() : vgaFirstModels_{"4200"} {}

std::unique_ptr<IPrioritiesPriovider>
OutputPriorityProviderFactory::create(const std::string& connectionName) const {
    // "USB_4200" yields "4200". The comparison is exact, so "USB_42" does not match that entry.
    const std::string model = connectionName.substr(4, 4);
    for (const std::string& entry : vgaFirstModels_)
        if (entry == model)
            return std::make_unique<VgaDviHdmiDpPriorityProvider>();
    return std::make_unique<DpHdmiDviVgaPriorityProvider>();
}

} // namespace vx::nazo::vx3::device
