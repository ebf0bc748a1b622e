#pragma once
// A handle that copies every byte written with synchronous bulk writes into rotating capture
// files in the debug directory, and is otherwise the handle it wraps. Capture file n is
// "Vx3UsbData_" n ".log": records of "[", the byte count modulo 65,536 in four upper-case
// hexadecimal digits, "]" and the bytes. Files roll over after the record that reaches
// 5,242,880 bytes: file 0 once, then files 1 to 9 in turn. Adds no lock: the caller serialises
// writes.

#include "core/platform/usb/Handle.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace vx::sys::usb {

class CopyDataToFileUsbHandleImpl : public Handle, public Logger::Logged {
public:
    static constexpr std::uint64_t RolloverBytes = 5242880;

    // Opens capture file 0 in the folder (the debug directory when empty).
    explicit CopyDataToFileUsbHandleImpl(std::shared_ptr<Handle> inner,
                                         const std::string& folder = {});

    std::int32_t setConfiguration(std::int32_t configuration) override;
    std::int32_t claimInterface(std::int32_t interfaceNumber) override;
    std::int32_t releaseInterface(std::int32_t interfaceNumber) override;
    std::int32_t resetPipe(std::uint8_t endpoint) override;
    std::int32_t reservedOperation1() override;
    std::int32_t reservedOperation2() override;
    std::int32_t reservedOperation3() override;
    std::int32_t controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, void* data,
                                 std::uint16_t length, std::uint32_t timeoutMilliseconds) override;
    std::int32_t abortPipe(std::uint8_t endpoint) override;
    std::int32_t abortPipeAlias(std::uint8_t endpoint) override;
    // Records a write that moved bytes; a failed or empty one passes unrecorded.
    std::int32_t writeSync(std::uint8_t endpoint, void* data, std::int32_t length,
                           std::int32_t timeoutMilliseconds) override;
    std::int32_t readSync(std::uint8_t endpoint, void* data, std::int32_t length,
                          std::int32_t timeoutMilliseconds) override;
    std::int32_t transferSync(std::uint8_t endpoint, void* data, std::int32_t length,
                              std::int32_t timeoutMilliseconds) override;
    std::shared_ptr<AsyncContext> createAsyncContext(std::int32_t tag,
                                                     std::uint8_t endpoint) override;
    std::int32_t waitTransfers(std::int32_t* tag, std::int32_t timeoutMilliseconds) override;
    const char* getLastErrorText() override;
    std::int32_t getDescriptor(std::int32_t index, std::vector<std::uint8_t>& bytes) override;

    // The path of capture file n.
    std::string captureFilePath(std::uint32_t index) const;

private:
    void openNextFile();

    std::shared_ptr<Handle> inner_;
    std::string folder_;
    std::uint64_t fileCount_ = 0;
    std::unique_ptr<std::ofstream> file_;
    std::uint64_t bytesInFile_ = 0;
};

// The capture decorator around a handle, writing to the debug directory.
std::shared_ptr<Handle> makeCopyDataToFileHandle(std::shared_ptr<Handle> inner);

} // namespace vx::sys::usb
