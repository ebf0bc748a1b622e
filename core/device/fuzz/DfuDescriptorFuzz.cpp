// What an adapter in DFU mode describes of itself, on arbitrary bytes: the descriptor walk over
// its configuration descriptor, the block size and the identity block.
#include "core/device/firmware/DfuDescriptors.h"

#include <cstddef>
#include <cstdint>

using namespace vx::nazo::vx3::libfirmwareupdater;

namespace {
struct FuzzLogger : vx::sys::Logger::Logged {
    FuzzLogger() : Logged("DfuDescriptorFuzz") {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzLogger logger;
    const std::vector<std::uint8_t> bytes(data, data + size);
    (void)dfuBlockSize(logger, bytes);
    walkDescriptors(logger, bytes, [](const std::vector<std::uint8_t>& descriptor) {
        if (descriptor[1] == VendorIdentityDescriptorType)
            (void)parseIdentityBlock(descriptor);
    });
    (void)parseIdentityBlock(bytes);
    return 0;
}
