/*
 * Takes one snapshot of the display adapters at construction and answers from it, so a driver
 * changed later goes unnoticed until a new object is made. The default constructor uses its own
 * reader and logs what it found; the other takes the caller's reader and logs nothing itself. When
 * no adapter was read, the answers are all false.
 */
#include "setup/support/cleaner/IhvGraphicsChecker.h"

namespace vx::sys::install::compatibility {

namespace {

constexpr PackedVersion IntelExactVersion(10, 18, 15, 4204);
constexpr PackedVersion IntelMinimumVersion(8, 15, 10, 2281);

// Intel's vendor id in the instance id, and not AMD's.
bool isIntel(const win32::DeviceRecord& adapter) {
    return adapter.instanceId.find("VEN_8086") != std::string::npos &&
           adapter.instanceId.find("VEN_1002") == std::string::npos;
}

} // namespace

IhvGraphicsChecker::IhvGraphicsChecker() : Logged("IhvGraphicsChecker") {
    win32::DevicesReader reader;
    adapters_ = reader.readDisplayAdapters();
    unsigned number = 0;
    for (const win32::DeviceRecord& adapter : adapters_)
        VX_LOG(Logger::Info) << "display adapter " << ++number << ": " << adapter.description
                             << ", " << adapter.manufacturer << ", " << adapter.instanceId;
}

// The reader is used only during construction; no reference to it is kept.
IhvGraphicsChecker::IhvGraphicsChecker(win32::IDevicesReader& reader)
    : Logged("IhvGraphicsChecker"), adapters_(reader.readDisplayAdapters()) {}

bool IhvGraphicsChecker::hasIntelDriverOfExactVersion() const {
    for (const win32::DeviceRecord& adapter : adapters_) {
        if (isIntel(adapter) && adapter.driverVersion == IntelExactVersion)
            return true;
    }
    return false;
}

bool IhvGraphicsChecker::hasIntelDriverAtLeastMinimum() const {
    for (const win32::DeviceRecord& adapter : adapters_) {
        // The first match decides and is the one logged: 10.18.15.4204 passes, 8.15.10.2280 does
        // not.
        if (isIntel(adapter) && adapter.driverVersion >= IntelMinimumVersion) {
            VX_LOG(Logger::Info) << adapter.instanceId << " has Intel driver "
                                 << adapter.driverVersion;
            return true;
        }
    }
    return false;
}

bool IhvGraphicsChecker::hasMultipleAdapters() const {
    // Adapters of every vendor count here, not only Intel's.
    if (adapters_.size() < 2)
        return false;
    VX_LOG(Logger::Info) << adapters_.size() << " display adapters";
    return true;
}

} // namespace vx::sys::install::compatibility
