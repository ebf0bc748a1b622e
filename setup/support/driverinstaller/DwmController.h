#pragma once
// The desktop compositor of Windows Vista and 7 (service "uxsms"), stopped and started around a
// change of the kernel-mode display driver, with desktop composition switched for the current
// user. From Windows 8 on the compositor cannot be stopped: the factory gives a controller that
// does nothing.

#include "core/sys/logger/Logged.h"
#include "setup/support/win32/service/ServiceController.h"

#include <memory>

namespace vx::sys::win32 {

class IDwmController {
public:
    virtual ~IDwmController() = default;
    virtual bool enableComposition() = 0;
    virtual bool disableComposition() = 0;
    virtual bool stop() = 0;
    virtual bool start() = 0;
    virtual bool restart() = 0;
};

class DwmController : public Logger::Logged, public IDwmController {
public:
    // Opens "uxsms" (SystemMessageException 31 when it cannot be opened).
    DwmController();
    explicit DwmController(std::unique_ptr<service::ServiceController> service);

    // Write "Composition" 1 or 0 and "CompositionPolicy" 2 for the current user, then restart.
    bool enableComposition() override;
    bool disableComposition() override;
    bool stop() override;
    bool start() override;
    bool restart() override;

private:
    void writeComposition(std::uint32_t composition);

    std::unique_ptr<service::ServiceController> service_;
};

// Does nothing; stop and start report false, since nothing was stopped or started.
class NullDwmController : public IDwmController {
public:
    bool enableComposition() override { return false; }
    bool disableComposition() override { return false; }
    bool stop() override { return false; }
    bool start() override { return false; }
    bool restart() override { return false; }
};

// A NullDwmController above Windows 7 (version code 9), else a DwmController.
std::unique_ptr<IDwmController> createDwmController();
std::unique_ptr<IDwmController> createDwmController(int windowsVersion);

} // namespace vx::sys::win32
