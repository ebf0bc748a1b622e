// A host that answers string descriptor queries from arbitrary bytes: the length it reports
// first, the length it writes back on the second call, its statuses and its characters, which
// it writes without a terminator up to the whole buffer it was given.
#include "core/platform/usb/descriptors/StringDescriptorReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct FuzzHost {
    const std::uint8_t* data;
    std::size_t size;
};

std::uint16_t word(const FuzzHost& host, std::size_t at) {
    return at + 1 < host.size ? static_cast<std::uint16_t>(host.data[at] | (host.data[at + 1] << 8))
                              : 0;
}

extern "C" std::int32_t fuzzStringDescriptor(void* device, std::uint8_t, char16_t* buffer,
                                             std::uint16_t* length) {
    const FuzzHost& host = *static_cast<const FuzzHost*>(device);
    const std::int32_t status = host.size > 4 && (host.data[4] & 0x80) != 0 ? -5 : 0;
    if (buffer == nullptr) {
        *length = word(host, 0);
        return status;
    }
    const std::size_t capacity = std::size_t(*length) + 1;
    const std::size_t offered = host.size > 5 ? (host.size - 5) / 2 : 0;
    const std::size_t count = std::min(capacity, offered);
    if (count > 0)
        std::memcpy(buffer, host.data + 5, count * 2);
    *length = word(host, 2);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzHost host{data, size};
    _MUXCOREDDI_USB table{};
    table.pfnGetStringDescriptor = fuzzStringDescriptor;
    try {
        vx::sys::usb::readStringDescriptor(table, &host, size > 0 ? data[0] : 1);
    } catch (const _MUXCORE_STATUS) {
    }
    return 0;
}
