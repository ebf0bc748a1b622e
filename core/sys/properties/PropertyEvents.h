#pragma once
// Requests about an adapter's properties, and the announcement of their changes.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys::properties {

struct AdapterPropertyEvent {
    // Goes with the request for some property codes.
    std::int32_t value = 0;
    // The adapter the request is for; other adapters' property objects ignore it.
    std::string adapter;
    // Its meaning belongs to the receiving class.
    std::uint32_t property = 0;
};

// The change announcement; the classes that publish it give its content.
struct NazoPropertyEvent {
    std::string adapter;
    std::uint32_t property = 0;
    std::uint32_t value = 0;
    // Reports that carry more than one number (a panel's property values) put them here.
    std::vector<std::int32_t> content;
};

} // namespace vx::sys::properties
