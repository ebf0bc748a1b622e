/*
 * Holds the process's channel factory pointer, checks simulator names and lays out control
 * requests as bytes. The pointer and its mutex are function-local statics built on first use, so
 * the factory can be set or fetched even during static initialisation. The lock covers reading and
 * writing the pointer, not the later use of the factory behind it.
 */
#include "core/platform/usb/simulators/SimulatorNames.h"

#include <cstring>
#include <mutex>

namespace vx::sys::usb {

namespace simulator_names {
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

void setSimulatorChannelFactory(ISimulatorChannelFactory* factory) {
    std::lock_guard guard(simulator_names::factoryLock());
    simulator_names::installedFactory() = factory;
}

bool isPlainSimulatorName(const std::string& name) {
    if (name.empty())
        return false;
    for (const char c : name) {
        // Explicit ranges keep the answer independent of the locale, and bytes above 127 match
        // none of them, whether char is signed or not.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

Message controlRequestMessage(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                              std::uint16_t index, const void* data, std::uint16_t length) {
    // Starts as zeros, so a null buffer with a length of 4 gives 12 bytes, the last four of them
    // zero.
    Message message(8 + std::size_t(length), 0);
    message[0] = requestType;
    message[1] = request;
    // Low byte first: a value of 0x1234 is stored as 0x34, 0x12.
    message[2] = static_cast<std::uint8_t>(value);
    message[3] = static_cast<std::uint8_t>(value >> 8);
    message[4] = static_cast<std::uint8_t>(index);
    message[5] = static_cast<std::uint8_t>(index >> 8);
    message[6] = static_cast<std::uint8_t>(length);
    message[7] = static_cast<std::uint8_t>(length >> 8);
    if (length > 0 && data != nullptr)
        std::memcpy(message.data() + 8, data, length);
    return message;
}

} // namespace vx::sys::usb
