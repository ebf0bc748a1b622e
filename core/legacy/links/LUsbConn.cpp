/*
 * Opens a first-generation board over USB and keeps a process-wide table from device name to open
 * link. The constructor finds the device by name, sets it up, reads its status word and from that
 * creates one of three board objects, to which the remaining link methods pass their calls. The
 * table also feeds the naming: a device with a live link is known by that link's name, and others
 * get a name built from their serial. Opening, closing and lookups take the same lock around the
 * table.
 */
#include "core/legacy/links/LUsbConn.h"
#include "core/legacy/links/UsbClassification.h"

#include "core/legacy/links/LUsbBoards.h"
#include "core/legacy/links/UsbLinkErrors.h"
#include "core/platform/branding/BrandingInterfaces.h"
#include "core/platform/usb/DevicePaths.h"
#include "core/platform/usb/descriptors/ConfigurationQueries.h"
#include "core/platform/usb/simulators/SimulatedHandle.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/memory/LittleEndian.h"

#include <map>

namespace vx::nazo {

namespace {

// The pointer does not own the link. It stays valid because a link takes its own entry out in its
// destructor, before its board goes away.
struct LiveLink {
    LUsbConn* link;
    bool removed;
};

// Built on first use. Callers hold usblinks::lock() while they touch the table or follow a pointer
// found in it.
std::map<std::string, LiveLink>& liveLinks() {
    static std::map<std::string, LiveLink> links;
    return links;
}

} // namespace

namespace usblinks {

// The same thread enters this lock more than once: the LUsbConn constructor holds it while
// deviceNameOf calls liveNameOf, which takes it again. A lock that cannot be re-entered would
// deadlock there.
sys::CriticalSection& lock() {
    static sys::CriticalSection section;
    return section;
}

std::string liveNameOf(std::uint8_t deviceOrdinal) {
    sys::ScopedLock guard(lock());
    for (const auto& [name, live] : liveLinks())
        if (!live.removed && live.link->board().deviceOrdinal() == deviceOrdinal)
            return name;
    return {};
}

// The entry stays in the table after removal, since the link object still exists and its owner may
// go on calling it. The flag makes liveNameOf pass over it, so a new device that gets the same
// ordinal does not inherit the old name.
bool markRemoved(const std::string& name) {
    sys::ScopedLock guard(lock());
    const auto found = liveLinks().find(name);
    if (found == liveLinks().end())
        return false;
    // Takes the board's lock inside the USB lock, so this waits for a running board operation to
    // end. Code that needs both locks must keep this order.
    found->second.link->board().closeForRemoval();
    found->second.removed = true;
    return true;
}

// A device without an alternate setting on interface 0 gives 0xFF, which the constructor never
// accepts, as it looks for protocol 0.
std::uint8_t protocolOf(const sys::usb::Device& device) {
    const sys::usb::AlternateSetting* setting = sys::usb::firstAlternateSetting(device, 0);
    return setting != nullptr ? setting->interfaceProtocol : 0xFF;
}

std::string deviceNameOf(const sys::usb::Device& device) {
    const std::string live = liveNameOf(device.deviceNumber());
    if (!live.empty())
        return live;
    const std::string serial = device.serialNumber();
    if (serial.empty())
        return {};
    return sys::usb::makeLocationText(device.vendorId(), device.productId(), device.deviceNumber(),
                                      serial);
}

} // namespace usblinks

// Holds the USB lock to the end. The table entry is made last, so an exception on the way leaves
// no entry pointing to a half-built link.
LUsbConn::LUsbConn(const std::string& name, std::uint32_t protocolVersion,
                   std::shared_ptr<const NazoConfigurationList> configurations, sys::usb::Bus& bus)
    : Logged("LUsbConn", "USB_" + name), name_(name), bytes_(this, "Bytes", 0) {
    sys::ScopedLock guard(usblinks::lock());
    const std::string busName = bus.getName();
    std::shared_ptr<sys::usb::Device> device;
    for (const auto& candidate : findFirstGenerationUsbDevices(bus))
        if (usblinks::protocolOf(*candidate) == 0 && usblinks::deviceNameOf(*candidate) == name) {
            device = candidate;
            break;
        }
    if (!device)
        throw USBConnException(usbcode::NotFound, busName);
    std::shared_ptr<sys::usb::Handle> handle = device->open();
    if (!handle)
        throw USBConnException(usbcode::NotFound, busName);
    // The interface is claimed only once configuration 1 is selected; a negative result from
    // either call ends the opening.
    if (handle->setConfiguration(1) < 0 || handle->claimInterface(0) < 0)
        throw USBConnException(usbcode::SetupFailed, busName);
    // The word is needed before a board object exists, because it decides the class. The board
    // reads it again for itself in its own constructor.
    std::uint8_t word[4] = {};
    if (handle->controlTransfer(0xC0, 0x06, 0, 0, word, 4, LUsbConnImpl::controlTimeoutMs) < 4)
        throw USBConnException(usbcode::SetupFailed, busName);
    const std::uint32_t status = sys::readU32(word);
    // Simulator markers come from the device's own serial text: the helper reroutes only when
    // the machine allows simulators.
    handle = sys::usb::createSimulatedHandle(handle, device->serialNumber(), false);
    VX_LOG(sys::Logger::Info) << "opening " << name << ", status " << usbStatusText(status);
    // The top two bits equal to 3 mean an ASIC board, and bits 24 to 27 then tell the two apart:
    // 0xC1000000 gives Pirra, 0xC0000000 gives Dunmo. 0x80000100 has 2 in the top bits and gives
    // the FPGA board.
    if ((status >> 30) == 3) {
        if ((status >> 24) & 0xF)
            board_ =
                std::make_unique<LUsbConnPirra>(name, handle, device, protocolVersion, busName);
        else
            board_ =
                std::make_unique<LUsbConnDunmo>(name, handle, device, protocolVersion, busName);
    } else {
        board_ = std::make_unique<LUsbConnFpga>(name, handle, device, protocolVersion,
                                                std::move(configurations), busName);
    }
    // Replaces an entry left under this name by a removed link that has not been destroyed yet.
    liveLinks()[name] = LiveLink{this, false};
}

LUsbConn::~LUsbConn() {
    {
        // Compares the pointer as well as the name: if this link was removed and the device opened
        // again under the same name, the entry now belongs to the newer link and must stay.
        sys::ScopedLock guard(usblinks::lock());
        const auto found = liveLinks().find(name_);
        if (found != liveLinks().end() && found->second.link == this)
            liveLinks().erase(found);
    }
    // Done outside the USB lock, so closing the board does not hold up enumeration or other links.
    board_.reset();
}

bool LUsbConn::readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) {
    return board_->readI2c(address, buffer);
}

bool LUsbConn::writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) {
    return board_->writeI2c(address, buffer);
}

std::int32_t LUsbConn::write(std::int32_t channel, const std::uint8_t* data, std::size_t length) {
    // Counts the bytes offered, not those accepted: 100 bytes written to a closed board raise the
    // counter by 100 though the call returns 0.
    bytes_ += length;
    return static_cast<std::int32_t>(board_->write(channel, data, length));
}

std::int32_t LUsbConn::read(std::int32_t channel, std::uint8_t* buffer, std::size_t length) {
    return board_->read(channel, buffer, length);
}

std::size_t LUsbConn::query(const std::uint8_t* request, std::size_t requestLength,
                            std::uint8_t* reply, std::size_t replyCapacity) {
    return board_->query(request, requestLength, reply, replyCapacity);
}

std::vector<std::uint8_t> LUsbConn::readEdid() {
    return board_->readEdid();
}

bool LUsbConn::readMonitorByte(std::uint8_t& value) {
    return board_->readMonitorByte(value);
}

std::vector<NazoConfiguration> LUsbConn::configurations() {
    return board_->configurations();
}

void LUsbConn::selectConfiguration(std::int32_t index) {
    board_->selectConfiguration(index);
}

void LUsbConn::readCapabilities(NazoCapabilities& capabilities) {
    board_->readCapabilities(capabilities);
}

bool LUsbConn::sync(bool endOfBatch) {
    return board_->sync(endOfBatch);
}

bool LUsbConn::isIdle() {
    return board_->isIdle();
}

bool LUsbConn::closedByRemoval() const {
    return board_->closedByRemoval();
}

std::size_t LUsbConn::maxPacketSize(std::int32_t) {
    return static_cast<std::size_t>(board_->maxPacketSize());
}

bool LUsbConn::readRegisters(std::uint32_t address, std::uint8_t* buffer, std::size_t count) {
    return board_->readRegisters(address, buffer, count);
}

std::uint8_t LUsbConn::readRegister(std::uint32_t address) {
    return board_->readRegister(address);
}

bool LUsbConn::writeRegisters(std::uint32_t address, const std::uint8_t* data, std::size_t count) {
    return board_->writeRegisters(address, data, count);
}

void LUsbConn::writeRegister(std::uint32_t address, std::uint8_t value) {
    board_->writeRegister(address, value);
}

bool LUsbConn::hasConfigurableClock(std::int32_t) {
    return board_->hasConfigurableClock();
}

std::int32_t LUsbConn::videoClock(std::int32_t clock) {
    return board_->videoClock(clock);
}

} // namespace vx::nazo
