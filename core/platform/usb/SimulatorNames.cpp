/*
 * Builds and takes apart the texts that lead to a device simulator: channel names, TCP host and
 * port, and the bytes of a control request. The parsing functions work on the name alone and
 * answer an empty string, -1 or false for text they cannot use. The only shared state is the
 * installed channel factory, a raw pointer read and replaced under one lock.
 */
#include "core/platform/usb/SimulatorNames.h"

#include "core/sys/text/HexText.h"

#include <cstring>
#include <mutex>

namespace vx::sys::usb {

namespace simulator_names {
// A function-local static is built on first use, so the lock exists even when a factory is
// installed during static initialisation.
std::mutex& factoryLock() {
    static std::mutex lock;
    return lock;
}
ISimulatorChannelFactory*& installedFactory() {
    static ISimulatorChannelFactory* factory = nullptr;
    return factory;
}
} // namespace simulator_names

ISimulatorChannelFactory* simulatorChannelFactory() {
    std::lock_guard guard(simulator_names::factoryLock());
    return simulator_names::installedFactory();
}

// The pointer is stored without ownership and the lock covers only the exchange: a factory must
// outlive every use of a pointer fetched earlier. Null uninstalls it.
void setSimulatorChannelFactory(ISimulatorChannelFactory* factory) {
    std::lock_guard guard(simulator_names::factoryLock());
    simulator_names::installedFactory() = factory;
}

SimulatorPipeNames simulatorPipeNames(const std::string& name, bool dfu) {
    const std::string control = dfu ? "_DFU" : "";
    return {name + "_BULK_OUT", name + "_BULK_IN", name + "_CONTROL_OUT" + control,
            name + "_CONTROL_IN" + control};
}

std::string simulatorHost(const std::string& name) {
    const std::string prefix = std::string(TcpSimulatorMarker) + "_";
    if (name.find(prefix) == std::string::npos)
        return {};
    // "VX_TCP_NAZOSIM_localhost_1A" is cut to "VX_TCP_NAZOSIM_localhost" and gives "localhost". In
    // "VX_TCP_NAZOSIM_1A" the last "_" belongs to the prefix itself, so the cut is shorter than
    // the prefix and the host is empty.
    const std::size_t last = name.rfind('_');
    const std::string cut = name.substr(0, last);
    return cut.size() > prefix.size() ? cut.substr(prefix.size()) : std::string();
}

std::int32_t simulatorPort(std::int32_t basePort, const std::string& name) {
    const std::size_t last = name.rfind('_');
    if (last == std::string::npos)
        return -1;
    const std::string digits = name.substr(last + 1);
    // Four hexadecimal digits at most keep the offset within 65535, so neither it nor the sum can
    // overflow.
    if (digits.empty() || digits.size() > 4)
        return -1;
    std::int32_t offset = 0;
    for (const char c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return -1;
        offset = offset * 16 + digit;
    }
    // With base 50100 the suffix "1A" gives 50100 + 26 = 50126; "3C4B" reaches 65535, and anything
    // higher answers -1.
    const std::int32_t port = basePort + offset;
    return port <= 0xFFFF ? port : -1;
}

bool isPlainSimulatorName(const std::string& name) {
    if (name.empty())
        return false;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

Message controlRequestMessage(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                              std::uint16_t index, const void* data, std::uint16_t length) {
    Message message(8 + std::size_t(length), 0);
    message[0] = requestType;
    message[1] = request;
    message[2] = static_cast<std::uint8_t>(value);
    message[3] = static_cast<std::uint8_t>(value >> 8);
    message[4] = static_cast<std::uint8_t>(index);
    message[5] = static_cast<std::uint8_t>(index >> 8);
    message[6] = static_cast<std::uint8_t>(length);
    message[7] = static_cast<std::uint8_t>(length >> 8);
    // With a null buffer the payload stays zero-filled, while the header still announces the full
    // length.
    if (length > 0 && data != nullptr)
        std::memcpy(message.data() + 8, data, length);
    return message;
}

} // namespace vx::sys::usb
