/*
 * Controls one driver service through two handles taken at construction: the service manager's,
 * which carries out start, stop, restart and remove, and the service's registry key, which answers
 * whether it is missing or marked for deletion. The factories open the driver and its loader with
 * full access and hand the controller to the caller, who owns it.
 */
#include "setup/support/driverinstaller/VxkmdController.h"

#include "os/DeviceInfo.h"

#include <cstring>

namespace vx::sys::win32 {

namespace {

const std::string ServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";

} // namespace

VxkmdController::VxkmdController(const std::string& serviceName, std::uint32_t access)
    : VxkmdController("VxkmdController", serviceName, access) {}

VxkmdController::VxkmdController(const std::string& logName, const std::string& serviceName,
                                 std::uint32_t access)
    : Logged(logName), service_(service::openServiceController(serviceName, access)) {
    // The service is already open here, because its failure would have thrown in the initializer
    // list. A failed key open leaves serviceKey_ empty, which the two key-based questions test
    // for.
    if (const std::uint32_t error = os::registry::openKey(
            os::registry::hiveKey(os::registry::Hive::LocalMachine), ServicesKey + serviceName,
            os::registry::KeyRead, serviceKey_.receive()))
        VX_LOG(Logger::Warn) << "key of service " << serviceName << " not opened: err=" << error;
}

bool VxkmdController::stop() {
    return service_->stop();
}

bool VxkmdController::start() {
    return service_->start();
}

bool VxkmdController::restart() {
    return service_->restart();
}

bool VxkmdController::remove() {
    return service_->remove();
}

// Reads the value anew on each call, whereas isMissing keeps the answer from construction. Without
// a key the answer is false.
bool VxkmdController::isMarkedForDeletion() {
    if (!serviceKey_)
        return false;
    std::uint8_t data[4] = {};
    std::uint32_t size = sizeof(data);
    // A value longer than the 4-byte buffer makes the query fail and so counts as not marked. The
    // buffer starts zeroed, so a shorter value is filled up with zeros: the bytes 01 00 00 00 give
    // 1, hence true.
    if (os::registry::queryValue(serviceKey_.get(), "DeleteFlag", nullptr, data, &size) != 0)
        return false;
    std::uint32_t flag = 0;
    std::memcpy(&flag, data, sizeof(flag));
    return flag != 0;
}

int VxkmdController::startType() {
    return service_->startType();
}

bool VxkmdController::isMissing() {
    return !serviceKey_;
}

service::ServiceState VxkmdController::state() {
    return service_->state();
}

VxkmdLdrController::VxkmdLdrController()
    : VxkmdController("VxkmdLdrController", "vxkmdldr", os::service::ServiceAllAccess) {}

std::unique_ptr<IVxkmdController> createVxkmdController() {
    return std::make_unique<VxkmdController>("vxkmd", os::service::ServiceAllAccess);
}

std::unique_ptr<IVxkmdController> createVxkmdLdrController() {
    return std::make_unique<VxkmdLdrController>();
}

bool isVxkmdDevicePresent() {
    // The handle serves only as the test and is closed on return.
    const os::OwnedHandle device(os::devices::openDevice("\\\\.\\vxkmd", false, true));
    return static_cast<bool>(device);
}

} // namespace vx::sys::win32
