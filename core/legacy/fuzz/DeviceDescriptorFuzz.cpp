// The 30-byte device descriptor a first-generation device reports: any bytes give a mode or the
// code-width exception, and a description record; never a fault.

#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/links/LinkConnectionType.h"
#include "core/legacy/links/UsbLinkErrors.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/fuzz/FuzzSupport.h"

#include <cstdlib>
#include <cstring>

using namespace vx;
using namespace vx::nazo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sys::fuzz::prepareInput();
    std::uint8_t descriptor[30] = {};
    // A shorter input leaves the tail of the descriptor zero and a longer one is cut at 30 bytes,
    // so both decoders get a full descriptor.
    std::memcpy(descriptor, data, size < 30 ? size : 30);
    try {
        const sys::VideoMode mode = decodeDescriptorMode(descriptor);
        const LinkAdapterInfo info = describeDescriptor(descriptor, "fuzz");
        // Both results come from the same bytes, so they must agree on the active size.
        if (info.width != mode.horizontal.active || info.height != mode.vertical.active)
            std::abort();
        if (mode.bitsPerPixel != 16)
            std::abort();
        (void)computeLayout(mode, 0x1000000);
    } catch (const sys::ErrorCodeException& e) {
        // Code 11 is the rejection of an unreachable counter state; an exception of another type
        // is not caught here and ends the run.
        if (e.getCode() != 11)
            std::abort();
    }
    if (size >= 4) {
        std::uint32_t word = 0;
        // Copied bytewise because the input need not be aligned for a 32-bit read.
        std::memcpy(&word, data, 4);
        if (usbStatusText(word).size() < 8)
            std::abort();
    }
    (void)descriptorCrc(data, size);
    return 0;
}
