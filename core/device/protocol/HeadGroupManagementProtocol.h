#pragma once
// Which heads and outputs form one head group of an adapter, and the event that says the group
// changed (raised on the channel's event delivery thread; it carries no data).

#include "core/device/protocol/ManagementMessage.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vx::nazo::vx3::device {

struct HeadGroupChagedEvent {
    std::uint32_t unused = 0;
};

class HeadGroupManagementProtocol : public sys::EventTemplate<HeadGroupChagedEvent>::Source {
public:
    // Empty when the group's configuration cannot be read.
    virtual std::vector<std::uint32_t> heads() = 0;
    virtual std::vector<std::uint8_t> outputs() = 0;
    // 1 enables the adapter's events for the group, anything else disables them; the result.
    virtual std::uint16_t enableEvents(std::uint32_t value) = 0;
};

struct HeadGroupConfiguration {
    static constexpr std::size_t ReplySize = 40;
    static constexpr std::size_t MaximumEntries = 8;
    std::uint8_t headCount = 0;
    std::uint8_t heads[MaximumEntries] = {};
    std::uint8_t outputCount = 0;
    std::uint8_t outputs[MaximumEntries] = {};
};

// The record of an exactly 40-byte reply; nothing for any other size. Counts are kept as sent.
std::optional<HeadGroupConfiguration> decodeHeadGroupConfiguration(const Message& reply);

} // namespace vx::nazo::vx3::device
