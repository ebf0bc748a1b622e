/*
 * Applies the machine-wide network settings from the registry: the datagram size shared by the
 * network streams, and a static neighbour entry for each device configured with an address and a
 * MAC. loadNetworkSettings runs the two steps one after the other and logs a failure of either, so
 * the second runs even when the first has thrown. Within the second step a device with unusable
 * settings is passed over and the next one is tried.
 */
#include "core/platform/net/NetworkSettings.h"

#include "core/platform/net/Networking.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/text/HexText.h"
#include "os/Error.h"
#include "os/Neighbours.h"
#include "os/NetworkInterfaces.h"
#include "os/Socket.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace vx::sys {

namespace networking {

std::atomic<std::uint32_t>& currentDatagramSize();

namespace {

// Both limits are themselves accepted.
constexpr std::uint32_t SmallestDatagram = 100;
constexpr std::uint32_t LargestDatagram = 9000;

Logger::Logged& settingsLog() {
    // Made on first use, so it does not depend on the order in which static objects are
    // initialised.
    static Logger::Logged log("NetworkSettings");
    return log;
}

// The interface of the first local address whose network holds the address (network order).
std::optional<std::uint32_t> interfaceFor(std::uint32_t address) {
    std::vector<os::net::IpAddressRow> rows;
    if (!os::net::ipAddressTable(rows))
        rows.clear();
    for (const os::net::IpAddressRow& row : rows) {
        const std::uint32_t network = row.address & row.netmask;
        // A row with a netmask of 0 would have 0 on both sides and match any address, so a network
        // of 0 is left out.
        if (network != 0 && network == (address & row.netmask))
            return row.interfaceIndex;
    }
    return std::nullopt;
}

// Checks the settings from the cheapest to the most costly: presence, MAC syntax, address, then
// interface. Each failed check returns before an entry is made.
void addNeighbour(option::DataStore& device, const std::string& name) {
    const auto networkAddress = device.get("NetworkAddress", option::Scope::MachineOnly);
    const auto macText = device.get("MACAddress", option::Scope::MachineOnly);
    // A device that lacks either value is not meant to have an entry, so this return logs nothing.
    if (networkAddress.origin == option::None || macText.origin == option::None)
        return;
    const auto mac = parseMacAddress(macText.text);
    if (!mac) {
        VX_LOG_AT(settingsLog(), Logger::Warn) << name << ": MACAddress is no MAC address";
        return;
    }
    // The text is tried as a numeric address first, and a name lookup follows only when that
    // fails.
    std::uint32_t address = os::net::inetAddress(networkAddress.text);
    if (address == os::net::InaddrNone &&
        !os::net::hostAddressByName(networkAddress.text, address)) {
        VX_LOG_AT(settingsLog(), Logger::Warn)
            << name << ": cannot resolve " << networkAddress.text;
        return;
    }
    // A configured interface index wins over the one worked out from the local networks.
    std::optional<std::uint32_t> index;
    if (const auto configured = device.get("IFIndex", option::Scope::MachineOnly);
        configured.origin != option::None) {
        // The origin was tested above because the option's default of 0 could not be told apart
        // from a configured 0.
        option::Int value("IFIndex", 0, "", "");
        value.setMachineOnly(true);
        value.load(device);
        index = static_cast<std::uint32_t>(value.get());
    } else {
        index = interfaceFor(address);
    }
    if (!index) {
        VX_LOG_AT(settingsLog(), Logger::Info) << name << ": no local interface reaches it";
        return;
    }
    os::net::NeighbourEntry entry;
    entry.interfaceIndex = *index;
    entry.address = address;
    std::memcpy(entry.physicalAddress, mac->data(), 6);
    // As the platform answers it, the outcome changes nothing here; it is logged.
    if (const std::uint32_t result = os::net::createStaticNeighbour(entry); result != 0)
        VX_LOG_AT(settingsLog(), Logger::Info)
            << name << ": static neighbour entry not made, error " << result;
}

void readDatagramSize() {
    option::RegistryDataStore network("Nazolib\\Network", false);
    option::Int mtu("MTU", 1500, "datagram size of the network streams", "bytes");
    mtu.setMachineOnly(true);
    mtu.load(network);
    auto& size = currentDatagramSize();
    // datagramSizeFor hands back the current size for a setting out of range, so the store then
    // changes nothing.
    size.store(datagramSizeFor(size.load(), mtu.get()));
}

void addNeighbours() {
    option::RegistryDataStore devices("Nazos", false);
    std::vector<std::string> names;
    devices.childNames(names);
    // Sorting gives the entries and their log lines the same order on each run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (option::DataStore* device = devices.child(name, false); device != nullptr)
            addNeighbour(*device, name);
    }
}

} // namespace

std::uint32_t datagramSizeFor(std::uint32_t current, std::int64_t setting) {
    // The comparison is made in 64 bits before narrowing, so a negative or very large setting
    // cannot wrap into the accepted range.
    if (setting < SmallestDatagram || setting > LargestDatagram)
        return current;
    return static_cast<std::uint32_t>(setting);
}

// Reads six hexadecimal groups of at most two digits, separated by '-'. The position moves through
// the text with each group, so "00-1A-2B" fails at the fourth group, where a '-' is expected but
// the text has ended.
std::optional<std::array<std::uint8_t, 6>> parseMacAddress(const std::string& text) {
    std::array<std::uint8_t, 6> bytes{};
    std::size_t position = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            if (position >= text.size() || text[position] != '-')
                return std::nullopt;
            ++position;
        }
        std::uint64_t value = 0;
        if (readHexNumber(text, position, value, 2) == 0)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    // White space after the last group is accepted. The cast matters because isspace is undefined
    // for negative character values.
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])) != 0)
        ++position;
    // Anything else that is left, such as a seventh group, makes the whole text invalid.
    if (position != text.size())
        return std::nullopt;
    return bytes;
}

} // namespace networking

void loadNetworkSettings() {
    // A settings error leaves what was read before.
    try {
        networking::readDatagramSize();
    } catch (...) {
        VX_LOG_AT(networking::settingsLog(), Logger::Warn)
            << "datagram size not read: " << describeCurrentException();
    }
    // An exception here ends the loop over the devices, but entries already made for earlier ones
    // stay.
    try {
        networking::addNeighbours();
    } catch (...) {
        VX_LOG_AT(networking::settingsLog(), Logger::Warn)
            << "static neighbour entries not read: " << describeCurrentException();
    }
}

} // namespace vx::sys
