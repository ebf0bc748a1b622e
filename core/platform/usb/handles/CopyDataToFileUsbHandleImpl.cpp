/*
 * Passes each synchronous write to the wrapped handle first and records it only once bytes have
 * moved. The byte counter decides when the next record opens a new file, and the file counter
 * decides which one. Capture trouble is logged but never changes the result the caller gets.
 */
#include "core/platform/usb/handles/CopyDataToFileUsbHandleImpl.h"

#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/text/HexText.h"
#include "os/Paths.h"

namespace vx::sys::usb {

CopyDataToFileUsbHandleImpl::CopyDataToFileUsbHandleImpl(std::shared_ptr<Handle> inner,
                                                         const std::string& folder)
    : ForwardingHandle(std::move(inner)), Logger::Logged("CopyDataToFileUsbHandleImpl"),
      folder_(folder.empty() ? debugDirectory(false) : folder) {
    openNextFile();
}

std::string CopyDataToFileUsbHandleImpl::captureFilePath(std::uint32_t index) const {
    return os::joinPath(folder_, "Vx3UsbData_" + std::to_string(index) + ".log");
}

void CopyDataToFileUsbHandleImpl::openNextFile() {
    const std::uint64_t opened = fileCount_++;
    // The opening count 0 gives file 0, 1 to 9 give files 1 to 9, and 10 gives file 1 again, so
    // file 0 keeps the start of the session.
    const auto index = static_cast<std::uint32_t>(opened == 0 ? 0 : (opened - 1) % 9 + 1);
    const std::string path = captureFilePath(index);
    VX_LOG(Logger::Always) << "capturing USB writes into " << path;
    // Even when no file can be opened, a stream object is put in place, so the pointer is never
    // null in writeSync and writes to it merely fail.
    auto next = std::make_unique<std::ofstream>();
    if (folder_.empty()) {
        VX_LOG(Logger::Error) << "no debug directory: the USB writes are not captured";
    } else {
        // Truncation discards the earlier round's content when a file comes up again.
        next->open(path, std::ios::binary | std::ios::out | std::ios::trunc);
        if (!next->is_open())
            VX_LOG(Logger::Error) << "the capture file " << path << " cannot be opened";
    }
    file_ = std::move(next);
}

std::int32_t CopyDataToFileUsbHandleImpl::writeSync(std::uint8_t endpoint, void* data,
                                                    std::int32_t length,
                                                    std::int32_t timeoutMilliseconds) {
    const std::int32_t moved = inner_->writeSync(endpoint, data, length, timeoutMilliseconds);
    if (moved <= 0)
        return moved;
    // The test looks at the total before this write, so records are never split: the one that
    // reaches the limit stays in the old file and the next starts a new one. Only moved bytes
    // count, not the six-character heads.
    if (bytesInFile_ >= RolloverBytes) {
        bytesInFile_ = static_cast<std::uint64_t>(moved);
        openNextFile();
    } else {
        bytesInFile_ += static_cast<std::uint64_t>(moved);
    }
    // The host never moves more than it was given; the record holds no more than that either.
    const std::int32_t recorded = moved > length ? length : moved;
    // The cast keeps the low 16 bits: a record of 70,000 bytes is headed [1170], since 70,000 -
    // 65,536 = 4,464.
    const std::string head =
        std::string("[").append(U16ToHexString(static_cast<std::uint16_t>(recorded))).append("]");
    file_->write(head.data(), static_cast<std::streamsize>(head.size()));
    file_->write(static_cast<const char*>(data), recorded);
    // Flushing after each record hands it to the operating system, so it is not lost in the
    // stream's buffer if the process dies.
    file_->flush();
    return moved;
}

std::shared_ptr<Handle> makeCopyDataToFileHandle(std::shared_ptr<Handle> inner) {
    return std::make_shared<CopyDataToFileUsbHandleImpl>(std::move(inner));
}

} // namespace vx::sys::usb
