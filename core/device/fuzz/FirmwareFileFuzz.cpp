// A firmware package file of arbitrary bytes through the package parser.
#include "core/device/firmware/PexaFirmwareReader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

using namespace vx::nazo::vx3::libfirmwareupdater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    PexaFirmwareReader reader;
    FirmwareIdentity identity;
    std::optional<std::string> revision;
    std::ostringstream messages;
    (void)reader.parse(messages, bytes, identity, &revision);
    return 0;
}
