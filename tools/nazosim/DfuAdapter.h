#pragma once
// An adapter in DFU mode, in the test's own process: a USB device (configuration 1, interface 0
// of class 0xFE without endpoints, a DFU functional descriptor and a vendor identity
// descriptor) whose handle answers the identity request and takes a firmware download block by
// block. After the end request it runs what it was given: it reports the package's version, or
// the version a test chose (to show a package that never takes). Thread-safe.

#include "core/platform/usb/Bus.h"
#include "core/sys/text/HexText.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::nazosim {

struct DfuDescription {
    std::uint16_t productId = 0x0110;
    std::string serialNumber = "DFU00001";
    std::string product = "Simulated Adapter";
    std::uint16_t transferSize = 4096;
    sys::VersionTriple running{1, 0, 0};
    sys::VersionTriple earliest{1, 0, 0};
    std::string firmwareId = "PEXA0001";
    bool identityDescriptor = true;
    // The device path the host sees, which names the simulator serving the adapter (for
    // instance "USB#VX_TCP_NAZOSIM_127.0.0.1_1A"); empty for an adapter in the host's process.
    std::string devicePath;
};

// One control request as the adapter received it.
struct DfuRequest {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
    std::uint32_t timeoutMs = 0;
};

class DfuAdapter {
public:
    explicit DfuAdapter(DfuDescription description);
    ~DfuAdapter();
    DfuAdapter(const DfuAdapter&) = delete;
    DfuAdapter& operator=(const DfuAdapter&) = delete;

    // The device as a bus lists it; its handle refers to this adapter, which must outlive it.
    std::shared_ptr<sys::usb::Device> device();

    // Misbehaviour: download requests with more data than this fail (0: none fail).
    void rejectBlocksAbove(std::size_t bytes);
    // Each block is answered "busy" this many times, asking for pollMs each time.
    void busyAfterEachBlock(std::uint32_t replies, std::uint32_t pollMs);
    // GETSTATUS answers this state instead of dfuDNLOAD-IDLE (10: dfuERROR).
    void answerState(std::uint8_t state);
    // The identity request fails.
    void failIdentityRequest();
    // After a download the adapter reports this version instead of the package's.
    void runAfterDownload(sys::VersionTriple version);

    std::vector<DfuRequest> requests() const;
    // The sizes of the download blocks taken, in order.
    std::vector<std::size_t> blockSizes() const;
    // The bytes of the last completed download.
    std::vector<std::uint8_t> received() const;
    int downloads() const;
    sys::VersionTriple running() const;

    class Handle;

    // One control request as a simulator channel carries it (its 8 setup bytes, then the
    // length bytes of data), answered as the channel carries the answer: the 32-bit
    // little-endian count of bytes read, then those bytes. A stall, an OUT request and a request
    // shorter than its length read nothing.
    std::vector<std::uint8_t> answer(const std::uint8_t* request, std::size_t size);

    // One control request as the device would take it; a negative result is a stall.
    std::int32_t control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, void* data, std::uint16_t length,
                         std::uint32_t timeoutMs);

private:
    std::vector<std::uint8_t> identityBlock() const;
    std::vector<std::uint8_t> configurationBytes() const;
    void finishDownload();

    mutable std::mutex lock_;
    DfuDescription description_;
    std::shared_ptr<sys::usb::Device> device_;
    std::vector<DfuRequest> requests_;
    std::vector<std::size_t> blockSizes_;
    std::vector<std::uint8_t> incoming_;
    std::vector<std::uint8_t> received_;
    std::size_t rejectAbove_ = 0;
    std::uint32_t busyReplies_ = 0;
    std::uint32_t busyLeft_ = 0;
    std::uint32_t pollMs_ = 0;
    std::uint8_t answerState_ = 5;
    bool failIdentity_ = false;
    bool overrideVersion_ = false;
    sys::VersionTriple afterDownload_{};
    int downloads_ = 0;
};

// A bus of the devices given, in that order.
class DeviceListBus : public sys::usb::Bus {
public:
    explicit DeviceListBus(std::vector<std::shared_ptr<sys::usb::Device>> devices)
        : devices_(std::move(devices)) {}
    std::vector<std::shared_ptr<sys::usb::Device>> getDevices() override { return devices_; }
    std::string getName() override { return "simulated"; }

private:
    std::vector<std::shared_ptr<sys::usb::Device>> devices_;
};

} // namespace vx::nazosim
