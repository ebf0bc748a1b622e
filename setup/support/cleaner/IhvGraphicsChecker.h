#pragma once
// What the driver installer asks about the other vendors' display adapters before it installs
// the older kernel-mode display driver: an Intel driver of one version, an Intel driver of at
// least a version, and more than one adapter. The adapters are read once, at construction.

#include "core/sys/logger/Logged.h"
#include "setup/support/win32/DevicesReader.h"

#include <vector>

namespace vx::sys::install::compatibility {

class IhvGraphicsChecker : public Logger::Logged {
public:
    IhvGraphicsChecker();
    explicit IhvGraphicsChecker(win32::IDevicesReader& reader);
    virtual ~IhvGraphicsChecker() = default;
    IhvGraphicsChecker(const IhvGraphicsChecker&) = delete;
    IhvGraphicsChecker& operator=(const IhvGraphicsChecker&) = delete;

    // 10.18.15.4204.
    bool hasIntelDriverOfExactVersion() const;
    // 8.15.10.2281 or later.
    bool hasIntelDriverAtLeastMinimum() const;
    bool hasMultipleAdapters() const;

private:
    std::vector<win32::DeviceRecord> adapters_;
};

} // namespace vx::sys::install::compatibility
