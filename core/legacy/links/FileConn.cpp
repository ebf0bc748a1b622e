/*
 * Records the bytes sent to a link in a dump file and keeps a process-wide list of live links, so
 * that a control request can find one by device name. The constructor tries to open the file and
 * then registers the link; a link left without a file is registered too and still answers queries.
 * The destructor unregisters before it closes the file. The mutex guards the list, not the state
 * of the links in it.
 */
#include "core/legacy/links/FileConn.h"

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoConfiguration.h"
#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/links/DeviceLessLinks.h"
#include "os/Files.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vx::nazo {

namespace {

constexpr std::size_t fileNameLimit = 499;

std::mutex& fileListLock() {
    static std::mutex lock;
    return lock;
}

std::vector<FileConn*>& fileList() {
    static std::vector<FileConn*> list;
    return list;
}

} // namespace

// Replaces the first "%20" alone: "a%20b%20c" becomes "a:b%20c". A name without it is returned
// unchanged.
std::string fileLinkName(const std::string& deviceName) {
    const auto at = deviceName.find("%20");
    if (at == std::string::npos)
        return deviceName;
    std::string name(deviceName, 0, at);
    name.append(1, ':').append(deviceName, at + 3, std::string::npos);
    return name;
}

FileConn::FileConn(const std::string& name, bool text, std::uint32_t protocolVersion)
    : name_(name), text_(text), protocolVersion_(protocolVersion) {
    const std::string fileName = fileLinkName(name);
    // The limit applies to the converted name, where three characters have become one: 499 pass,
    // 500 are refused.
    if (fileName.size() > fileNameLimit) {
        VX_LOG(sys::Logger::Error) << "file name of " << fileName.size() << " characters refused";
    } else if (deviceLessMediumEnabled(text ? "FILEX" : "FILE")) {
        const std::string path = debugFilePath(fileName);
        if (!path.empty()) {
            file_ = os::createNewFile(path);
            if (file_ == nullptr)
                VX_LOG(sys::Logger::Error) << "dump file " << path << " cannot be made";
        }
    }
    std::lock_guard<std::mutex> guard(fileListLock());
    fileList().push_back(this);
}

FileConn::~FileConn() {
    {
        // The link leaves the list before its file is closed, so a lookup by name cannot return it
        // after that point.
        std::lock_guard<std::mutex> guard(fileListLock());
        auto& list = fileList();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    if (file_ != nullptr && std::fclose(file_) != 0)
        VX_LOG(sys::Logger::Error) << "dump file " << name_ << " not closed cleanly";
}

// With duplicate names the link created first wins. The lock ends on return, so the caller must
// make sure the link outlives its use of the pointer.
FileConn* FileConn::find(const std::string& name) {
    std::lock_guard<std::mutex> guard(fileListLock());
    for (FileConn* link : fileList())
        if (link->name_ == name)
            return link;
    return nullptr;
}

std::int32_t FileConn::write(std::int32_t channel, const std::uint8_t* data, std::size_t length) {
    if ((channel != 0 && channel != 2) || file_ == nullptr)
        return 0;
    if (!text_) {
        // A short write is logged and the result stays 0, so the caller cannot tell from it that
        // bytes were lost.
        if (std::fwrite(data, 1, length, file_) != length)
            VX_LOG(sys::Logger::Warn) << "dump file write short";
        return 0;
    }
    // The bytes 0x0A and 0xFF come out as "0A FF ", with the trailing blank.
    for (std::size_t i = 0; i < length; ++i)
        std::fprintf(file_, "%02X ", static_cast<unsigned>(data[i]));
    return 0;
}

bool FileConn::sync(bool) {
    if (file_ == nullptr)
        return true;
    if (text_)
        std::fputs("\n", file_);
    // Hands the bytes buffered by stdio to the system; a failure is logged but still reported as
    // true.
    if (std::fflush(file_) != 0)
        VX_LOG(sys::Logger::Warn) << "dump file flush failed";
    return true;
}

std::size_t FileConn::query(const std::uint8_t* request, std::size_t requestLength,
                            std::uint8_t* reply, std::size_t replyCapacity) {
    return answerEmulatedQuery(static_cast<std::uint16_t>(protocolVersion_), request, requestLength,
                               reply, replyCapacity);
}

bool FileConn::readMonitorByte(std::uint8_t& value) {
    value = 0;
    return false;
}

std::vector<NazoConfiguration> FileConn::configurations() {
    return {};
}

void FileConn::readCapabilities(NazoCapabilities& c) {
    c.renderingProtocolVersion = 0x200;
    // Equals 2560 x 1600, so the largest width and height can be used together.
    c.maxArea = 4096000;
    c.maxWidth = 2560;
    c.maxHeight = 1600;
    c.maxPixelClock = 320000000;
    c.videoRamStart = 0;
    c.videoRamEnd = 0x1000000;
    c.ramBandwidth = 640;
}

} // namespace vx::nazo
