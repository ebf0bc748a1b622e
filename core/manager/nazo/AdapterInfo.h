#pragma once
// The description of one adapter, as its connection medium reads it from the adapter's 30-byte
// description block and as the device manager hands it to the components and controls.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::nazo {

struct AdapterInfo {
    // The full connection name: the key of every lookup of the device manager.
    std::string name;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t infoByte = 0;
    std::uint16_t infoWord = 0;
    std::uint8_t infoByte2 = 0;
    // The client that holds the adapter (the dotted address of another computer); empty when
    // none does.
    std::string address;
    // The rendering protocol version: CurrentGeneration sends the adapter to the
    // current-generation component.
    std::uint16_t port = 0;
    // The device code, shown as the product id.
    std::uint32_t extra = 0;

    static constexpr std::uint16_t CurrentGeneration = 0x3000;
    static constexpr std::uint16_t FirstGeneration = 512;
    // Bytes a description block must have.
    static constexpr std::size_t DescriptionSize = 30;

    bool operator==(const AdapterInfo&) const = default;

    // The block of the device status dump written whenever the set of known devices changes.
    std::string statusText() const;
};

// The fields a description block carries for the device manager: bytes 20-21 (most significant
// first), 22 and 23, the dotted address of bytes 24-27 (empty when all are zero) and the
// protocol version of bytes 28-29 (most significant first). The active size comes from the
// block's timing, which only the first-generation register layer decodes; it stays 0 here.
// Throws ErrorCodeException 7 for fewer than DescriptionSize bytes.
AdapterInfo adapterInfoFromDescription(const std::vector<std::uint8_t>& block,
                                       const std::string& name);

} // namespace vx::nazo
