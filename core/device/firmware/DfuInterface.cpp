/*
 * Finds an adapter that can take firmware over USB and sends it a package block by block. The
 * constructor probes the bus and keeps one usable handle with its descriptors; an empty handle_
 * means that none was found. firmwareIdentity asks the device once and falls back on the
 * descriptor kept by the probe. download prepares the device, settles the block size, detaches,
 * then alternates sendBlock and waitForDevice until the package is through, and closes with an
 * empty block. A block size lowered on the way stays in blockSize_ for the next download.
 */
#include "core/device/firmware/DfuInterface.h"

#include "core/device/device/NazoSelectiveSuspender.h"
#include "core/device/firmware/DfuDescriptors.h"
#include "core/platform/branding/BrandingInterfaces.h"
#include "core/platform/usb/DevicePaths.h"
#include "core/platform/usb/descriptors/ConfigurationQueries.h"
#include "core/platform/usb/simulators/SimulatedHandle.h"
#include "os/AlignedMemory.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo::vx3::libfirmwareupdater {

namespace {

constexpr std::uint16_t DfuInterfaceIndex = 1;
// In USB request types the top bit gives the direction: 0x21 sends and 0xA1 reads, both as class
// requests to an interface, while 0xC1 reads with a vendor request.
constexpr std::uint8_t ClassOut = 0x21;
constexpr std::uint8_t ClassIn = 0xA1;
constexpr std::uint8_t VendorIn = 0xC1;
constexpr std::uint8_t DfuDetach = 0;
constexpr std::uint8_t DfuDnload = 1;
constexpr std::uint8_t DfuGetStatus = 3;
constexpr std::uint8_t IdentityRequest = 0xFE;
constexpr std::uint16_t DetachTimeoutMs = 100;
constexpr std::uint32_t RequestTimeoutMs = 1000;
constexpr std::uint32_t IdentityTimeoutMs = 5000;
// The device states waitForDevice tells apart; a state other than these three ends the wait as a
// failure.
constexpr std::uint8_t StateIdle = 2;
constexpr std::uint8_t StateBusy = 4;
constexpr std::uint8_t StateDownloadIdle = 5;
constexpr std::size_t BlockAlignment = 4096;

bool dfuCapable(const sys::usb::Device& device) {
    const sys::usb::Configuration* configuration =
        sys::usb::firstConfiguration(device.getConfiguration());
    // A device without a configuration, an interface or an alternate setting counts as not
    // capable; the test also has to come before the indexing below.
    if (!configuration || configuration->interfaces.empty() || configuration->interfaces[0].empty())
        return false;
    const sys::usb::AlternateSetting& setting = configuration->interfaces[0][0];
    // 0xFE is USB's application-specific class, which is wider than DFU, so the probe also looks
    // for the DFU functional descriptor.
    return setting.interfaceClass == 0xFE && setting.endpoints.empty();
}

// Owns the memory of one block while it is sent. Copying is deleted because two owners would
// release the same memory twice. data can be null, which the user has to check.
struct AlignedBlock {
    explicit AlignedBlock(std::size_t size) : data(os::alignedAllocate(size, BlockAlignment)) {}
    ~AlignedBlock() { os::alignedRelease(data); }
    AlignedBlock(const AlignedBlock&) = delete;
    AlignedBlock& operator=(const AlignedBlock&) = delete;
    void* data;
};

} // namespace

DfuInterface::DfuInterface(const std::string& connectionName, sys::usb::Bus& bus,
                           const sys::Clock& clock)
    : sys::Logger::Logged("DfuInterface_" + connectionName), clock_(clock),
      selectiveSuspendAllowed_(device::selectiveSuspendAllowed()) {
    // A probe that finds nothing does not throw; it leaves handle_ empty, and download then
    // reports the missing device.
    probe(connectionName, bus);
}

void DfuInterface::setPowerFlag(bool on) {
    if (!handle_) {
        VX_LOG(sys::Logger::Error) << "no adapter for the power flag";
        return;
    }
    VX_LOG(sys::Logger::Debug) << "power flag " << (on ? "on" : "off")
                               << " not carried: the USB handle has none";
}

void DfuInterface::setSelectiveSuspend(bool on) {
    // Tested before the handle, so where selective suspend is not allowed the call ends silently
    // even without an adapter.
    if (!selectiveSuspendAllowed_)
        return;
    if (!handle_) {
        VX_LOG(sys::Logger::Error) << "no adapter for the selective-suspend switch";
        return;
    }
    VX_LOG(sys::Logger::Debug) << "selective suspend " << (on ? "on" : "off")
                               << " not carried: the USB handle has no switch";
}

void DfuInterface::probe(const std::string& connectionName, sys::usb::Bus& bus) {
    // The named adapter on the bus without a DFU interface is one that offers none, which is no
    // failure; not finding it at all, or failing to read one that offers it, is.
    bool namedWithoutDfu = false;
    for (const auto& device : sys::usb::filterDevicesById(bus, tk::branding::makerUsbVendorId)) {
        const std::string serial = device->serialNumber();
        // A device without a serial number gets an empty name, so it can be chosen just when
        // connectionName is empty, which accepts any name.
        const std::string name =
            serial.empty()
                ? std::string()
                : std::string("USB_").append(sys::usb::makeLocationText(
                      device->vendorId(), device->productId(), device->deviceNumber(), serial));
        if (!connectionName.empty() && connectionName != name)
            continue;
        if (!dfuCapable(*device)) {
            // Stays false for an empty connectionName: no particular adapter was asked for, so
            // finding none is logged as an error.
            namedWithoutDfu = namedWithoutDfu || !connectionName.empty();
            continue;
        }
        std::shared_ptr<sys::usb::Handle> handle = device->open();
        if (!handle)
            continue;
        // A device whose path names a device simulator is served by it, where the machine
        // allows simulators.
        const auto* path = dynamic_cast<const sys::usb::DevicePath*>(device.get());
        // The device path is used where the device has one; otherwise the cast gives null and the
        // serial number takes its place.
        handle = sys::usb::createSimulatedHandle(
            handle, path != nullptr ? path->devicePath() : serial, true);
        std::vector<std::uint8_t> configuration;
        if (handle->getDescriptor(0, configuration) < 0 || configuration.empty()) {
            VX_LOG(sys::Logger::Warn) << "no configuration descriptor from " << name;
            continue;
        }
        bool functionalSeen = false;
        bool identitySeen = false;
        std::vector<std::uint8_t> vendorIdentity;
        // The device is taken only if both descriptor types turn up. Of several identity
        // descriptors the last one is kept.
        walkDescriptors(*this, configuration, [&](const std::vector<std::uint8_t>& d) {
            if (d[1] == DfuFunctionalDescriptorType)
                functionalSeen = true;
            if (d[1] == VendorIdentityDescriptorType) {
                identitySeen = true;
                vendorIdentity = d;
            }
        });
        // The first usable device wins: once handle_ is set, later matches are passed over.
        if (handle_ || !functionalSeen || !identitySeen)
            continue;
        handle_ = handle;
        configuration_ = configuration;
        vendorIdentity_ = vendorIdentity;
        productName_ = sys::toWideString(device->product());
    }
    if (handle_)
        return;
    if (namedWithoutDfu)
        VX_LOG(sys::Logger::Info) << "'" << connectionName << "' offers no DFU interface";
    else
        VX_LOG(sys::Logger::Error)
            << "no adapter in DFU-capable state for '" << connectionName << "'";
}

FirmwareIdentity DfuInterface::firmwareIdentity() {
    if (!identityRead_) {
        // Set before the request is made, so a failed request is not repeated by later calls
        // either.
        identityRead_ = true;
        // These zeros remain when there is no handle or the request fails. They parse as
        // Malformed, because a first byte of 0 does not match the size of 16, and so lead to the
        // fallback below.
        identityBlock_.assign(IdentityBlockSize, 0);
        if (!handle_) {
            // An adapter without a DFU interface has no identity to give.
            VX_LOG(sys::Logger::Debug) << "no DFU interface to ask for the firmware identity";
        } else if (const std::int32_t result = handle_->controlTransfer(
                       VendorIn, IdentityRequest, 0, DfuInterfaceIndex, identityBlock_.data(),
                       IdentityBlockSize, IdentityTimeoutMs);
                   result < 0) {
            VX_LOG(sys::Logger::Warn) << "identity request failed (" << result << ")";
        } else {
            // Only what the device really sent counts; a short reply is judged as short.
            identityBlock_.resize(static_cast<std::size_t>(result));
        }
    }
    const FirmwareIdentity identity = parseIdentityBlock(identityBlock_);
    // Any other status, Longer included, moves on to the descriptor from the probe. That result is
    // returned whatever its status; with no descriptor kept it is NoBytes.
    if (identity.status == 0)
        return identity;
    return parseIdentityBlock(vendorIdentity_);
}

// A best-effort step: failures are logged but not returned, and download carries on after them.
// handle_ must be set, which download checks first.
void DfuInterface::prepare() {
    if (handle_->setConfiguration(1) < 0) {
        VX_LOG(sys::Logger::Warn) << "setting configuration 1 failed";
        return;
    }
    if (handle_->claimInterface(0) < 0) {
        VX_LOG(sys::Logger::Warn) << "claiming interface 0 failed";
        return;
    }
    std::vector<std::uint8_t> zeros(1024, 0);
    const std::int32_t sent = handle_->writeSync(2, zeros.data(), 1024, 100);
    if (sent == 1024)
        VX_LOG(sys::Logger::Debug) << "1024 zero bytes sent to endpoint 2";
    else
        VX_LOG(sys::Logger::Warn) << "zero bytes to endpoint 2: " << sent;
    // Reached whether or not the write succeeded, so a claimed interface is given back in both
    // cases.
    handle_->releaseInterface(0);
}

void DfuInterface::reportBlockSteps(ITestUsb& steps, std::size_t number,
                                    std::size_t lastBlock) const {
    // Where a download of 64 KiB in blocks of the current size turns over, and its neighbours.
    const std::size_t turn = 0x10000 / static_cast<std::size_t>(blockSize_);
    // The tests are independent, so one block can trigger several steps: a package of a single
    // block gives 6 and 11. With blocks of 4096 bytes turn is 16, and steps 8, 9 and 10 fall on
    // blocks 15, 16 and 17.
    if (number == 0)
        steps.step(6);
    if (number == 1)
        steps.step(7);
    // turn is unsigned, so turn - 1 would wrap if it were 0.
    if (turn > 0 && number == turn - 1)
        steps.step(8);
    if (number == turn)
        steps.step(9);
    if (number == turn + 1)
        steps.step(10);
    if (number == lastBlock)
        steps.step(11);
}

std::string DfuInterface::errorText() {
    const char* text = handle_->getLastErrorText();
    // A std::string must not be built from a null pointer, so a missing text becomes an empty one.
    return text ? text : "";
}

bool DfuInterface::sendBlock(std::uint16_t number, const std::uint8_t* data, std::size_t size) {
    // At least one byte is requested, so that a null result can be read as lack of memory and not
    // as the answer to a size of 0.
    AlignedBlock block(std::max<std::size_t>(size, 1));
    if (!block.data) {
        VX_LOG(sys::Logger::Error) << "no memory for a block of " << size << " bytes";
        return false;
    }
    std::memcpy(block.data, data, size);
    // The block number travels in the request's value field. A size taken from the descriptor's
    // two bytes is at most 65535 and so fits the 16-bit length.
    return handle_->controlTransfer(ClassOut, DfuDnload, number, DfuInterfaceIndex, block.data,
                                    static_cast<std::uint16_t>(size), RequestTimeoutMs) >= 0;
}

// Polls until the device can take the next block. busyMs belongs to the caller and adds up over
// the whole download, so the budget covers all blocks together and not each one.
bool DfuInterface::waitForDevice(std::uint64_t& busyMs, std::ostream& messages) {
    for (;;) {
        std::uint8_t status[6] = {};
        // Anything but a full six-byte reply is a failure, since bytes 1 to 4 are read below.
        if (handle_->controlTransfer(ClassIn, DfuGetStatus, 0, DfuInterfaceIndex, status,
                                     sizeof status, RequestTimeoutMs) != sizeof status)
            return false;
        const std::uint8_t state = status[4];
        if (state == StateDownloadIdle || state == StateIdle)
            return true;
        if (state != StateBusy)
            return false;
        // The delay the device asks for is a 24-bit little-endian number: 0xF4, 0x01, 0x00 give
        // 500 ms.
        const std::uint64_t pollMs = status[1] | (status[2] << 8) | (status[3] << 16);
        // Tested before sleeping, so a wait that would exceed the budget is not begun; one that
        // exactly reaches it is allowed.
        if (busyMs + pollMs > BusyBudgetMs) {
            messages << "Device asked to wait " << pollMs << " ms after " << busyMs
                     << " ms of waiting; giving up after at most " << BusyBudgetMs << " ms" << '\n';
            return false;
        }
        busyMs += pollMs;
        if (pollMs > 0)
            clock_.sleep(static_cast<std::int32_t>(pollMs));
    }
}

bool DfuInterface::download(const std::vector<std::uint8_t>& package, std::ostream& messages,
                            ProgressTracker& progress) {
    DoNothingTestUsb nobody;
    return download(package, messages, progress, nobody);
}

bool DfuInterface::download(const std::vector<std::uint8_t>& package, std::ostream& messages,
                            ProgressTracker& progress, ITestUsb& steps) {
    // Steps 1 to 5 mark the stages before the first block, 6 to 11 come from reportBlockSteps, and
    // 12 and 13 enclose the closing request.
    steps.step(1);
    if (!handle_) {
        messages << "Device could not be found" << '\n';
        return false;
    }
    // Has to follow the handle check, because from here on handle_ is used unchecked.
    prepare();
    steps.step(2);
    // The descriptor is consulted just when no size is known yet, so a size reduced by an earlier
    // download is used from the start.
    if (blockSize_ < 1)
        blockSize_ = dfuBlockSize(*this, configuration_);
    if (blockSize_ < 1) {
        messages << "No block size could be read" << '\n';
        return false;
    }
    messages << "Block size = " << blockSize_ << '\n';
    steps.step(3);
    handle_->setConfiguration(1);
    steps.step(4);
    // The detach timeout goes into the value field; the request carries no data.
    if (handle_->controlTransfer(ClassOut, DfuDetach, DetachTimeoutMs, DfuInterfaceIndex, nullptr,
                                 0, RequestTimeoutMs) < 0) {
        messages << "Detach control message failed: " << errorText() << '\n';
        return false;
    }
    steps.step(5);
    const std::size_t size = package.size();
    std::size_t position = 0;
    std::uint16_t number = 0;
    // Block numbers are 16 bits: a package that needs more blocks than that at the block size
    // in use could only be sent with a number that wraps, which the adapter would take for an
    // earlier block.
    const auto numbersSuffice = [&] {
        const auto blockBytes = static_cast<std::size_t>(blockSize_);
        // Blocks already sent plus the rest rounded up: at the start, 10000 bytes in blocks of
        // 4096 need (10000 + 4095) / 4096 = 3. number and position count because the check is
        // repeated in mid-download.
        const std::size_t needed = number + (size - position + blockBytes - 1) / blockBytes;
        if (needed <= MaxBlocks)
            return true;
        messages << "Package of " << size << " bytes needs more than " << MaxBlocks << " blocks of "
                 << blockSize_ << " bytes" << '\n';
        return false;
    };
    if (!numbersSuffice())
        return false;
    const std::size_t blocks =
        (size + static_cast<std::size_t>(blockSize_) - 1) / static_cast<std::size_t>(blockSize_);
    // An empty package has 0 blocks, and subtracting 1 from that would wrap.
    const std::size_t lastBlock = blocks == 0 ? 0 : blocks - 1;
    const std::int64_t start = clock_.now();
    const auto elapsedMs = [&] {
        return static_cast<std::uint64_t>(clock_.ticksToMilliseconds(clock_.now() - start));
    };
    std::uint64_t busyMs = 0;
    while (position < size) {
        const std::size_t length = std::min(static_cast<std::size_t>(blockSize_), size - position);
        reportBlockSteps(steps, number, lastBlock);
        if (!sendBlock(number, package.data() + position, length)) {
            // The refused block is sent again from the same position under the same number, but
            // with the smaller size. The size is then no longer above the fallback, so another
            // refusal ends the download.
            if (blockSize_ > FallbackBlockSize) {
                messages << "Failed to download data with block size : " << blockSize_ << '\n'
                         << "Reducing block size to: " << FallbackBlockSize << '\n';
                blockSize_ = FallbackBlockSize;
                // Smaller blocks need more numbers, so a package that fitted before may not fit
                // now.
                if (!numbersSuffice()) {
                    progress.progress(elapsedMs(), 0);
                    return false;
                }
                continue;
            }
            messages << "Failed to download data to the device: " << errorText() << '\n';
            // Failures inside the loop report the time spent with nothing remaining.
            progress.progress(elapsedMs(), 0);
            return false;
        }
        VX_LOG(sys::Logger::Verbose) << "block " << number << " of " << lastBlock << " sent";
        if (!waitForDevice(busyMs, messages)) {
            messages << "Failed to get the status from the device after block " << number << '\n';
            progress.progress(elapsedMs(), 0);
            return false;
        }
        // Position and number move on once the device has finished with the block, so a retry or a
        // failure message still refers to the right one.
        position += length;
        ++number;
        const std::uint64_t elapsed = elapsedMs();
        // The remaining time follows from the average speed: 2000 ms for 4096 of 12288 bytes gives
        // 2000 * 8192 / 4096 = 4000 ms. position is above 0 here, because a block holds at least
        // one byte.
        progress.progress(elapsed, elapsed * (size - position) / position);
    }
    steps.step(12);
    // In DFU a download request without data tells the device that the package is complete. An
    // empty package gets here without entering the loop.
    if (handle_->controlTransfer(ClassOut, DfuDnload, 0, DfuInterfaceIndex, nullptr, 0,
                                 RequestTimeoutMs) < 0) {
        messages << "Terminating download data message failed: " << errorText() << '\n';
        return false;
    }
    steps.step(13);
    messages << "Firmware sent";
    return true;
}

} // namespace vx::nazo::vx3::libfirmwareupdater
