#pragma once
// The adapter of one connection name in DFU-capable state, found among the maker's USB devices
// at construction and kept open for the object's life. Every operation runs synchronously on
// the caller's thread; there is no lock, so one thread at a time.

#include "core/device/firmware/IDfuInterface.h"
#include "core/device/firmware/TestUsb.h"
#include "core/platform/usb/Bus.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/time/Clock.h"

#include <memory>

namespace vx::nazo::vx3::libfirmwareupdater {

class DfuInterface : public IDfuInterface, private sys::Logger::Logged {
public:
    // Time the device may spend answering "busy" over one whole download, however long the poll
    // time-outs it asks for: past it the download fails instead of holding the caller's thread.
    static constexpr std::uint64_t BusyBudgetMs = 120000;
    static constexpr std::int32_t FallbackBlockSize = 4096;
    static constexpr std::size_t MaxBlocks = 0x10000;

    // Does not fail: when no device is found isPresent is false. The clock times the download
    // and its waits and must outlive the object.
    DfuInterface(const std::string& connectionName, sys::usb::Bus& bus, const sys::Clock& clock);

    // Reports its steps to nobody.
    bool download(const std::vector<std::uint8_t>& package, std::ostream& messages,
                  ProgressTracker& progress) override;
    // Steps reported to the observer: 1 download entered, 2 preparation done, 3 block size
    // known, 4 configuration set, 5 DETACH accepted; 6 and 7 before blocks 0 and 1; 8, 9 and 10
    // before the blocks numbered 65536 / block size - 1, 65536 / block size and one more; 11
    // before the last block (counted at the first block size); 12 before the end request and
    // 13 once it was accepted.
    bool download(const std::vector<std::uint8_t>& package, std::ostream& messages,
                  ProgressTracker& progress, ITestUsb& steps);
    bool isPresent() override { return handle_ != nullptr; }
    FirmwareIdentity firmwareIdentity() override;
    std::wstring productName() override { return productName_; }
    // No USB handle of this system carries a power flag or a selective-suspend switch: with a
    // device open both only log that they were not carried.
    void setPowerFlag(bool on) override;
    void setSelectiveSuspend(bool on) override;

private:
    void probe(const std::string& connectionName, sys::usb::Bus& bus);
    void prepare();
    bool sendBlock(std::uint16_t number, const std::uint8_t* data, std::size_t size);
    // Waits while the device is busy, within what is left of the busy budget.
    bool waitForDevice(std::uint64_t& busyMs, std::ostream& messages);
    std::string errorText();
    void reportBlockSteps(ITestUsb& steps, std::size_t number, std::size_t lastBlock) const;

    const sys::Clock& clock_;
    std::shared_ptr<sys::usb::Handle> handle_;
    std::int32_t blockSize_ = 0;
    std::vector<std::uint8_t> configuration_;
    std::vector<std::uint8_t> vendorIdentity_;
    std::vector<std::uint8_t> identityBlock_;
    bool identityRead_ = false;
    std::wstring productName_;
    // "USBSelectiveSuspend" and the Windows version, read once at construction.
    bool selectiveSuspendAllowed_;
};

} // namespace vx::nazo::vx3::libfirmwareupdater
