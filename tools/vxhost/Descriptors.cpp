/*
 * Builds USB descriptors as plain bytes and gathers them into the script that a scripted device
 * plays. The two adapter functions only choose ids, protocol and endpoints; scriptWith does the
 * assembling for both. It works from the inside out: the interface descriptor first, then its
 * endpoints behind it, and last the configuration header, whose total length depends on them.
 * Fields of 16 bits are written low byte first, as USB orders them.
 */
#include "tools/vxhost/Descriptors.h"

#include <initializer_list>

namespace vx::host {

namespace descriptors {
// Byte by byte: g++ 12 at -O3 misreads the bounds of a range insert into a short vector.
void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
    to.reserve(to.size() + bytes.size());
    for (const std::uint8_t byte : bytes)
        to.push_back(byte);
}
} // namespace descriptors

void fillDeviceDescriptor(std::uint8_t (&descriptor)[18], std::uint16_t vendorId,
                          std::uint16_t productId, std::uint16_t bcdUsb, std::uint8_t manufacturer,
                          std::uint8_t product, std::uint8_t serialNumber) {
    // The first two bytes are the descriptor's own length and its type. The casts keep the low
    // byte and the shifts bring down the high one: a bcdUsb of 0x0200 becomes 0x00, 0x02. Class
    // 0xFF means vendor specific, 64 is the packet size of endpoint zero, and the closing 1 is the
    // number of configurations.
    const std::uint8_t bytes[18] = {18,
                                    1,
                                    static_cast<std::uint8_t>(bcdUsb),
                                    static_cast<std::uint8_t>(bcdUsb >> 8),
                                    0xFF,
                                    0,
                                    0,
                                    64,
                                    static_cast<std::uint8_t>(vendorId),
                                    static_cast<std::uint8_t>(vendorId >> 8),
                                    static_cast<std::uint8_t>(productId),
                                    static_cast<std::uint8_t>(productId >> 8),
                                    0,
                                    1,
                                    manufacturer,
                                    product,
                                    serialNumber,
                                    1};
    for (std::size_t i = 0; i < 18; ++i)
        descriptor[i] = bytes[i];
}

std::vector<std::uint8_t> configurationDescriptor(std::uint8_t interfaces, std::uint8_t value,
                                                  const std::vector<std::uint8_t>& following) {
    // The total counts this 9-byte header too. With one interface and two endpoints it is 9 + 9 +
    // 2 * 7 = 32, with four endpoints 46. Only 16 bits of it are stored, so the following bytes
    // must stay below 65527.
    const std::size_t total = 9 + following.size();
    // After the value comes 0, no string for the configuration; 0x80 marks a device powered by the
    // bus, and 250 is its greatest current in units of 2 mA, thus 500 mA.
    std::vector<std::uint8_t> bytes = {9,
                                       2,
                                       static_cast<std::uint8_t>(total),
                                       static_cast<std::uint8_t>(total >> 8),
                                       interfaces,
                                       value,
                                       0,
                                       0x80,
                                       250};
    descriptors::append(bytes, following);
    return bytes;
}

std::vector<std::uint8_t> interfaceDescriptor(std::uint8_t number, std::uint8_t alternate,
                                              std::uint8_t endpoints, std::uint8_t interfaceClass,
                                              std::uint8_t subClass, std::uint8_t protocol) {
    // This descriptor carries only the number of endpoints; the caller must append that many
    // endpoint descriptors right behind it.
    return {9, 4, number, alternate, endpoints, interfaceClass, subClass, protocol, 0};
}

std::vector<std::uint8_t> endpointDescriptor(const EndpointSpec& endpoint) {
    // The top bit of the address gives the direction: 0x81 is IN, 0x01 is OUT. A packet size of
    // 512 is written as 0x00, 0x02.
    return {7,
            5,
            endpoint.address,
            endpoint.attributes,
            static_cast<std::uint8_t>(endpoint.maxPacketSize),
            static_cast<std::uint8_t>(endpoint.maxPacketSize >> 8),
            0};
}

namespace descriptors {
DeviceScript scriptWith(std::uint16_t vendorId, std::uint16_t productId,
                        const std::u16string& serialNumber, std::uint8_t protocol,
                        std::initializer_list<EndpointSpec> endpoints) {
    DeviceScript script;
    // Index 0 tells the host that there is no such string, so an empty serial number gets 0 here
    // and no entry in the strings below; the two conditions must stay in step.
    fillDeviceDescriptor(script.deviceDescriptor, vendorId, productId, 0x0200, 1, 2,
                         serialNumber.empty() ? 0 : 3);
    // The count comes from the same list that the loop below appends, so that the two cannot
    // disagree.
    std::vector<std::uint8_t> following =
        interfaceDescriptor(0, 0, static_cast<std::uint8_t>(endpoints.size()), 0xFF, 0, protocol);
    for (const EndpointSpec& endpoint : endpoints)
        append(following, endpointDescriptor(endpoint));
    script.configDescriptor = configurationDescriptor(1, 1, following);
    script.strings[1] = u"Vextrel";
    script.strings[2] = u"Display Adapter";
    if (!serialNumber.empty())
        script.strings[3] = serialNumber;
    return script;
}
} // namespace descriptors

DeviceScript adapterScript(std::uint16_t vendorId, std::uint16_t productId,
                           const std::u16string& serialNumber, std::uint16_t packetSize) {
    // Protocol 0 here and 3 in vx3AdapterScript tell the two kinds of adapter apart at the
    // interface.
    return descriptors::scriptWith(
        vendorId, productId, serialNumber, 0,
        {EndpointSpec{0x01, 2, packetSize}, EndpointSpec{0x81, 2, packetSize}});
}

DeviceScript vx3AdapterScript(std::uint16_t productId, const std::u16string& serialNumber,
                              std::uint16_t packetSize) {
    return descriptors::scriptWith(vx3_adapter::VendorId, productId, serialNumber, 3,
                                   {EndpointSpec{vx3_adapter::ManagementOut, 2, packetSize},
                                    EndpointSpec{vx3_adapter::ManagementIn, 2, packetSize},
                                    EndpointSpec{vx3_adapter::LowHeadsOut, 2, packetSize},
                                    EndpointSpec{vx3_adapter::HighHeadsOut, 2, packetSize}});
}

} // namespace vx::host
