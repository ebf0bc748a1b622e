#pragma once
// The services of the older kernel-mode display driver ("vxkmd") and of its boot loader
// ("vxkmdldr"): stopped, started, removed and inspected around the driver's installation.

#include "core/sys/logger/Logged.h"
#include "os/Registry.h"
#include "setup/support/win32/service/ServiceController.h"

#include <memory>
#include <string>

namespace vx::sys::win32 {

class IVxkmdController {
public:
    virtual ~IVxkmdController() = default;
    virtual bool stop() = 0;
    virtual bool start() = 0;
    virtual bool restart() = 0;
    virtual bool remove() = 0;
    virtual bool isMarkedForDeletion() = 0;
    virtual int startType() = 0;
    virtual bool isMissing() = 0;
    virtual service::ServiceState state() = 0;
};

class VxkmdController : public Logger::Logged, public IVxkmdController {
public:
    // Opens the service (SystemMessageException 31 when it cannot be opened) and its registry
    // key, whose absence only makes isMissing true.
    VxkmdController(const std::string& serviceName, std::uint32_t access);

    bool stop() override;
    bool start() override;
    bool restart() override;
    bool remove() override;
    // The service key's "DeleteFlag" is a number (at most 4 bytes) other than 0.
    bool isMarkedForDeletion() override;
    int startType() override;
    // The service key could not be opened when the controller was made.
    bool isMissing() override;
    service::ServiceState state() override;

protected:
    VxkmdController(const std::string& logName, const std::string& serviceName,
                    std::uint32_t access);

private:
    std::unique_ptr<service::ServiceController> service_;
    os::registry::OwnedKey serviceKey_;
};

class VxkmdLdrController : public VxkmdController {
public:
    VxkmdLdrController();
};

std::unique_ptr<IVxkmdController> createVxkmdController();
std::unique_ptr<IVxkmdController> createVxkmdLdrController();

// Whether the kernel driver's device can be opened now.
bool isVxkmdDevicePresent();

} // namespace vx::sys::win32
