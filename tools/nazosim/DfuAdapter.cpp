/*
 * Plays a USB device in DFU mode whose behaviour tests can bend. Requests come in either through
 * the handle that the listed device opens or as channel bytes through answer(), and both ways end
 * in control(), which logs the request and then acts on it. Data blocks gather in incoming_ until
 * a download request of length zero hands them to finishDownload(), which decides the version
 * reported from then on. The setters for misbehaviour and the getters share that state with
 * control() under lock_.
 */
#include "tools/nazosim/DfuAdapter.h"

#include "core/device/firmware/PexaFirmwareReader.h"
#include "core/platform/branding/BrandingInterfaces.h"
#include "core/platform/usb/descriptors/ConfigDescriptorParser.h"

#include <cstring>
#include <sstream>

namespace vx::nazosim {

namespace {
constexpr std::uint8_t DfuStateDownloadIdle = 5;
constexpr std::uint8_t DfuStateBusy = 4;
// Negative, so that answer() can tell it from a count of bytes read.
constexpr std::int32_t Stall = -9;
} // namespace

// The host's side of the adapter: control requests go on to DfuAdapter::control(), and the rest is
// answered here with fixed results. It holds a plain reference, so it neither keeps the adapter
// alive nor forms an ownership cycle with the device the adapter holds.
class DfuAdapter::Handle : public sys::usb::Handle {
public:
    explicit Handle(DfuAdapter& adapter) : adapter_(adapter) {}
    // Matches the configuration value 1 that configurationBytes() announces; the interface calls
    // below likewise accept just its interface 0.
    std::int32_t setConfiguration(std::int32_t configuration) override {
        return configuration == 1 ? 0 : Stall;
    }
    std::int32_t claimInterface(std::int32_t number) override { return number == 0 ? 0 : Stall; }
    std::int32_t releaseInterface(std::int32_t number) override { return number == 0 ? 0 : Stall; }
    std::int32_t resetPipe(std::uint8_t) override { return 0; }
    std::int32_t reservedOperation1() override { return 0; }
    std::int32_t reservedOperation2() override { return 0; }
    std::int32_t reservedOperation3() override { return 0; }
    std::int32_t controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, void* data,
                                 std::uint16_t length, std::uint32_t timeoutMs) override {
        return adapter_.control(requestType, request, value, index, data, length, timeoutMs);
    }
    std::int32_t abortPipe(std::uint8_t) override { return 0; }
    std::int32_t abortPipeAlias(std::uint8_t) override { return 0; }
    // Endpoint 2 swallows what the host flushes into it before a download.
    std::int32_t writeSync(std::uint8_t endpoint, void*, std::int32_t length,
                           std::int32_t) override {
        return endpoint == 2 ? length : Stall;
    }
    std::int32_t readSync(std::uint8_t, void*, std::int32_t, std::int32_t) override {
        return Stall;
    }
    std::int32_t transferSync(std::uint8_t, void*, std::int32_t, std::int32_t) override {
        return Stall;
    }
    std::shared_ptr<sys::usb::AsyncContext> createAsyncContext(std::int32_t,
                                                               std::uint8_t) override {
        return nullptr;
    }
    std::int32_t waitTransfers(std::int32_t*, std::int32_t) override { return Stall; }
    const char* getLastErrorText() override { return nullptr; }
    // The bytes are built anew on each call, so after a download the identity descriptor in them
    // carries the new version.
    std::int32_t getDescriptor(std::int32_t index, std::vector<std::uint8_t>& bytes) override {
        if (index != 0)
            return -1;
        bytes = adapter_.configurationBytes();
        return static_cast<std::int32_t>(bytes.size());
    }

private:
    DfuAdapter& adapter_;
};

namespace {

// What the bus lists. The configuration is parsed once, at construction, so unlike the handle's
// getDescriptor() it keeps the version the adapter started with. Each open() returns the same
// shared handle.
class DfuDevice : public sys::usb::BaseDevice, public sys::usb::DevicePath {
public:
    DfuDevice(const DfuDescription& description, std::vector<std::uint8_t> raw,
              std::shared_ptr<sys::usb::Handle> handle)
        : BaseDevice(nextNumber(), tk::branding::makerUsbVendorId, description.productId, 0x0200),
          serial_(description.serialNumber), product_(description.product),
          path_(description.devicePath),
          configuration_(sys::usb::parseConfigDescriptor(raw).configurations),
          handle_(std::move(handle)) {}
    std::string product() const override { return product_; }
    std::string manufacturer() const override { return "Vextrel"; }
    std::string serialNumber() const override { return serial_; }
    std::string getStringDescriptor(std::uint8_t) override { return {}; }
    const sys::usb::ConfigDescriptor& getConfiguration() const override { return configuration_; }
    std::shared_ptr<sys::usb::Handle> open() override { return handle_; }
    std::string devicePath() const override { return path_; }

private:
    // Counts across all devices in the process, starting at 1.
    static std::uint8_t nextNumber() {
        static std::uint8_t number = 0;
        return ++number;
    }
    std::string serial_;
    std::string product_;
    std::string path_;
    sys::usb::ConfigDescriptor configuration_;
    std::shared_ptr<sys::usb::Handle> handle_;
};

} // namespace

// description_ has to be set in the initializer list, because configurationBytes() reads it in the
// body. The handle merely stores the reference to this adapter here.
DfuAdapter::DfuAdapter(DfuDescription description) : description_(std::move(description)) {
    device_ = std::make_shared<DfuDevice>(description_, configurationBytes(),
                                          std::make_shared<Handle>(*this));
}

DfuAdapter::~DfuAdapter() = default;

std::shared_ptr<sys::usb::Device> DfuAdapter::device() {
    return device_;
}

// Length 16, type 0x40, three bytes of running version, three of earliest version and eight of
// firmware id: 2 + 3 + 3 + 8 = 16. The resize pads a shorter id with zeros and cuts a longer one,
// which keeps the length byte true. The same block serves the descriptor and the identity request.
std::vector<std::uint8_t> DfuAdapter::identityBlock() const {
    std::vector<std::uint8_t> block = {16,
                                       0x40,
                                       description_.running.first,
                                       description_.running.second,
                                       description_.running.third,
                                       description_.earliest.first,
                                       description_.earliest.second,
                                       description_.earliest.third};
    std::string id = description_.firmwareId;
    id.resize(8, '\0');
    block.insert(block.end(), id.begin(), id.end());
    return block;
}

// Three descriptors of 9 bytes each, 27 in all, or 43 with the identity block. Values of two bytes
// go low byte first, so a transfer size of 4096 is stored as 0x00, 0x10.
std::vector<std::uint8_t> DfuAdapter::configurationBytes() const {
    const std::uint16_t size = description_.transferSize;
    std::vector<std::uint8_t> bytes = {9,
                                       2,
                                       0,
                                       0,
                                       1,
                                       1,
                                       0,
                                       0x80,
                                       50, // configuration 1
                                       9,
                                       4,
                                       0,
                                       0,
                                       0,
                                       0xFE,
                                       1,
                                       2,
                                       0, // DFU, no endpoints
                                       9,
                                       0x21,
                                       0x0B,
                                       100,
                                       0,
                                       static_cast<std::uint8_t>(size & 0xFF), // functional
                                       static_cast<std::uint8_t>(size >> 8),
                                       0x10,
                                       0x01};
    if (description_.identityDescriptor) {
        const std::vector<std::uint8_t> identity = identityBlock();
        bytes.insert(bytes.end(), identity.begin(), identity.end());
    }
    // The total length can be filled in only after the optional identity block is added; 43 bytes
    // give 0x2B, 0x00.
    bytes[2] = static_cast<std::uint8_t>(bytes.size() & 0xFF);
    bytes[3] = static_cast<std::uint8_t>(bytes.size() >> 8);
    return bytes;
}

// Takes no lock itself, because control() locks the mutex and it is not recursive. A request cut
// short is never passed on, so it does not show up in requests(). A status request for 6 bytes
// answers 6, 0, 0, 0 and then the six status bytes.
std::vector<std::uint8_t> DfuAdapter::answer(const std::uint8_t* request, std::size_t size) {
    constexpr std::size_t HeaderSize = 8;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> data;
    if (size >= HeaderSize) {
        const auto length = static_cast<std::uint16_t>(request[6] | request[7] << 8);
        if (size - HeaderSize >= length) {
            // This copy is also the buffer control() writes its reply into, so a read request must
            // carry as many filler bytes as it asks for.
            data.assign(request + HeaderSize, request + HeaderSize + length);
            const std::int32_t result = control(
                request[0], request[1], static_cast<std::uint16_t>(request[2] | request[3] << 8),
                static_cast<std::uint16_t>(request[4] | request[5] << 8), data.data(), length,
                1000);
            // A download also returns a positive length, but its direction bit is clear, so the
            // count stays 0 and the host's own data is not sent back.
            if ((request[0] & 0x80) != 0 && result > 0)
                count = static_cast<std::uint32_t>(result);
        }
    }
    std::vector<std::uint8_t> reply(4 + count);
    for (int i = 0; i < 4; ++i)
        reply[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
    if (count > 0)
        std::memcpy(reply.data() + 4, data.data(), count);
    return reply;
}

std::int32_t DfuAdapter::control(std::uint8_t requestType, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, void* data,
                                 std::uint16_t length, std::uint32_t timeoutMs) {
    std::lock_guard<std::mutex> guard(lock_);
    // Logged before any check, so requests that stall are recorded too.
    requests_.push_back({requestType, request, value, index, length, timeoutMs});
    if (index != 1)
        return Stall;
    if (requestType == 0xC1 && request == 0xFE) {
        if (failIdentity_)
            return Stall;
        const std::vector<std::uint8_t> block = identityBlock();
        const std::size_t n = std::min<std::size_t>(length, block.size());
        std::memcpy(data, block.data(), n);
        return static_cast<std::int32_t>(n);
    }
    if (requestType == 0x21 && request == 0) { // DETACH
        // Drops the blocks of an unfinished download, so the next one starts empty; blockSizes_
        // keeps its entries.
        incoming_.clear();
        return 0;
    }
    if (requestType == 0x21 && request == 1) { // DNLOAD
        if (length == 0) {
            finishDownload();
            return 0;
        }
        if (rejectAbove_ != 0 && length > rejectAbove_)
            return Stall;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        incoming_.insert(incoming_.end(), bytes, bytes + length);
        blockSizes_.push_back(length);
        // Reloaded rather than added to, so busy replies the host did not fetch do not pile up
        // over the blocks.
        busyLeft_ = busyReplies_;
        return length;
    }
    if (requestType == 0xA1 && request == 3) { // GETSTATUS
        auto* status = static_cast<std::uint8_t*>(data);
        const std::size_t n = std::min<std::size_t>(length, 6);
        std::uint8_t reply[6] = {0, 0, 0, 0, answerState_, 0};
        // With busyAfterEachBlock(2, 1000), two status requests after a block answer busy with the
        // poll time 0xE8, 0x03, 0x00, and the third answers answerState_. The poll time has three
        // bytes, so higher bits are dropped.
        if (busyLeft_ > 0) {
            --busyLeft_;
            reply[1] = static_cast<std::uint8_t>(pollMs_ & 0xFF);
            reply[2] = static_cast<std::uint8_t>((pollMs_ >> 8) & 0xFF);
            reply[3] = static_cast<std::uint8_t>((pollMs_ >> 16) & 0xFF);
            reply[4] = DfuStateBusy;
        }
        std::memcpy(status, reply, n);
        return static_cast<std::int32_t>(n);
    }
    return Stall;
}

// Runs with lock_ already held by control(), so it must not lock again. The download counts even
// if the package cannot be parsed; the running version then stays as it was, unless a test has
// chosen one.
void DfuAdapter::finishDownload() {
    received_ = incoming_;
    incoming_.clear();
    ++downloads_;
    nazo::vx3::libfirmwareupdater::PexaFirmwareReader reader;
    nazo::vx3::libfirmwareupdater::FirmwareIdentity identity;
    std::ostringstream ignored;
    if (overrideVersion_)
        description_.running = afterDownload_;
    else if (reader.parse(ignored, received_, identity, nullptr))
        description_.running = identity.version;
}

// The limit itself still passes: with 1024, a block of 1024 bytes is taken and one of 1025 stalls
// without being stored.
void DfuAdapter::rejectBlocksAbove(std::size_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    rejectAbove_ = bytes;
}

// The number of replies takes effect with the next block, when control() loads its countdown.
void DfuAdapter::busyAfterEachBlock(std::uint32_t replies, std::uint32_t pollMs) {
    std::lock_guard<std::mutex> guard(lock_);
    busyReplies_ = replies;
    pollMs_ = pollMs;
}

// Seen by the host only once the busy replies are used up.
void DfuAdapter::answerState(std::uint8_t state) {
    std::lock_guard<std::mutex> guard(lock_);
    answerState_ = state;
}

// Affects the control request alone; the identity descriptor in the configuration stays.
void DfuAdapter::failIdentityRequest() {
    std::lock_guard<std::mutex> guard(lock_);
    failIdentity_ = true;
}

// The separate flag lets any version be chosen, 0.0.0 included. The running version changes only
// when a download ends.
void DfuAdapter::runAfterDownload(sys::VersionTriple version) {
    std::lock_guard<std::mutex> guard(lock_);
    overrideVersion_ = true;
    afterDownload_ = version;
}

std::vector<DfuRequest> DfuAdapter::requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

std::vector<std::size_t> DfuAdapter::blockSizes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return blockSizes_;
}

// Blocks of a download still under way are not included.
std::vector<std::uint8_t> DfuAdapter::received() const {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

int DfuAdapter::downloads() const {
    std::lock_guard<std::mutex> guard(lock_);
    return downloads_;
}

sys::VersionTriple DfuAdapter::running() const {
    std::lock_guard<std::mutex> guard(lock_);
    return description_.running;
}

} // namespace vx::nazosim
