#pragma once
// A handle that copies every byte written with synchronous bulk writes into rotating capture
// files in the debug directory, and is otherwise the handle it wraps. Capture file n is
// "Vx3UsbData_" n ".log": records of "[", the byte count modulo 65,536 in four upper-case
// hexadecimal digits, "]" and the bytes. Files roll over after the record that reaches
// 5,242,880 bytes: file 0 once, then files 1 to 9 in turn. Adds no lock: the caller serialises
// writes.

#include "core/platform/usb/handles/ForwardingHandle.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace vx::sys::usb {

class CopyDataToFileUsbHandleImpl : public ForwardingHandle, public Logger::Logged {
public:
    static constexpr std::uint64_t RolloverBytes = 5242880;

    // Opens capture file 0 in the folder (the debug directory when empty).
    explicit CopyDataToFileUsbHandleImpl(std::shared_ptr<Handle> inner,
                                         const std::string& folder = {});

    // Records a write that moved bytes; a failed or empty one passes unrecorded.
    std::int32_t writeSync(std::uint8_t endpoint, void* data, std::int32_t length,
                           std::int32_t timeoutMilliseconds) override;

    // The path of capture file n.
    std::string captureFilePath(std::uint32_t index) const;

private:
    void openNextFile();

    std::string folder_;
    std::uint64_t fileCount_ = 0;
    std::unique_ptr<std::ofstream> file_;
    std::uint64_t bytesInFile_ = 0;
};

// The capture decorator around a handle, writing to the debug directory.
std::shared_ptr<Handle> makeCopyDataToFileHandle(std::shared_ptr<Handle> inner);

} // namespace vx::sys::usb
