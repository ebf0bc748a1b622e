/*
 * Splits what is written to channel 0 into commands, holds them in memory, and appends them to the
 * file behind a record once a closing command comes. write walks the buffer and keeps the clock,
 * take holds a command and updates the box, and closeFrame writes both out and starts afresh.
 * Commands still held when the link is destroyed are not written. A process-wide list under its
 * own lock lets find reach live links by name; a link enters it after its header is written and
 * leaves it before its file is closed.
 */
#include "core/legacy/links/CaptureFileConn.h"

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoConfiguration.h"
#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/links/DeviceLessLinks.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/time/StopWatchClock.h"
#include "os/Files.h"

#include <algorithm>
#include <climits>
#include <mutex>

namespace vx::nazo {

namespace {

constexpr std::uint8_t captureCommandStart = 0xAF;
constexpr std::uint8_t captureEndOfFrame = 0xA0;

std::mutex& captureListLock() {
    static std::mutex lock;
    return lock;
}

// Holds plain pointers that own nothing; hold captureListLock for every use.
std::vector<CaptureFileConn*>& captureList() {
    static std::vector<CaptureFileConn*> list;
    return list;
}

// Writes the low `bytes` bytes of value, highest first, by filling from the end: 30 in two bytes
// gives 00 1E. Higher bits are dropped.
void captureBig(std::uint8_t* p, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

// The length of the command at p when its opcode and the bytes at hand tell it, else 0 (coded
// commands, which no capture board is given, and unknown or cut-off ones).
std::size_t captureCommandLength(const std::uint8_t* p, std::size_t available) {
    if (available < 2 || p[0] != captureCommandStart)
        return 0;
    const std::uint8_t op = p[1];
    std::size_t size = 0;
    if (op == 0x20) {
        size = 4;
    } else if (op == 0x40) {
        size = 3;
    } else if (op >> 5 == 5) {
        size = 2;
    } else if (op == 0xE0) {
        if (available < 8)
            return 0;
        // The count in bytes 6-7 is big-endian: 01 02 is 258 entries, so 8 + 9 * 258 = 2330 bytes.
        size = 8 + 9 * (std::size_t{p[6]} << 8 | p[7]);
    } else if (op >= 0x60 && op <= 0x6B && (op & 7) <= 3) {
        if (available < 6)
            return 0;
        const std::size_t unit = op >= 0x68 ? 2 : 1;
        // A count byte of 0 stands for 256, so opcode 0x68 with count 0 is 6 + 2 * 256 = 518 bytes
        // long.
        const std::size_t count = p[5] == 0 ? 256 : p[5];
        const std::uint8_t form = op & 7;
        if (form == 0) {
            size = 6 + unit * count;
        } else if (form == 2) {
            size = 9;
        } else {
            // Run-length: {run, value}; mixed: {raw length, samples, repeat unless done}.
            size = 6;
            // The length is known only by walking the runs until they cover count. With one-byte
            // samples and count 10, runs of 4 and 6 give 6 + 2 + 2 = 10 bytes. A run of 0 means
            // 256, so each pass advances, and each length byte is checked against available before
            // it is read.
            for (std::size_t covered = 0; covered < count;) {
                if (size >= available)
                    return 0;
                const std::size_t n = p[size] == 0 ? 256 : p[size];
                if (form == 1) {
                    size += 1 + unit;
                    covered += n;
                } else {
                    size += 1 + unit * n;
                    covered += n;
                    // The repeat byte is there only while samples are left to cover: count 10 with
                    // 4 raw samples and a repeat of 6 takes 6 + 5 + 1 = 12 bytes. Unlike the raw
                    // length, a repeat of 0 adds nothing.
                    if (covered < count) {
                        if (size >= available)
                            return 0;
                        covered += p[size];
                        size += 1;
                    }
                }
            }
        }
    } else if (op == 0x7A) {
        size = 7;
    }
    // A command that runs past the buffer gives 0, just like an unknown opcode.
    return size <= available ? size : 0;
}

std::wstring captureWide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

} // namespace

CaptureFileConn::CaptureFileConn(const std::string& name, std::uint32_t protocolVersion)
    : CaptureFileConn(name, protocolVersion, sys::StopWatchClock::instance()) {}

CaptureFileConn::CaptureFileConn(const std::string& name, std::uint32_t protocolVersion,
                                 const sys::Clock& clock)
    : clock_(clock), name_(name), protocolVersion_(protocolVersion), path_(captureWide(name)) {
    if (name.empty())
        throw sys::ErrorCodeException(3);
    // Tested before the file is made, so a medium that is off leaves no file behind.
    if (!deviceLessMediumEnabled("CAPTURE"))
        throw sys::ErrorCodeException(8);
    const std::string path = debugFilePath(name);
    // An empty path leaves file_ null and ends in the same exception as a file that cannot be
    // made.
    if (!path.empty()) {
        path_ = captureWide(path);
        file_ = os::createNewFile(path);
    }
    if (file_ == nullptr) {
        VX_LOG(sys::Logger::Error) << "capture file " << name << " cannot be made";
        throw sys::FileException(16, path_);
    }
    const sys::DisplayMode values = emulatedMode().toDisplayMode(emulatedMode().bitsPerPixel);
    // Four bytes follow the 32 of the header; whatever is not set below goes out as zero.
    std::uint8_t header[captureHeaderSize + 4] = {};
    header[0] = captureCommandStart;
    header[1] = 0;
    captureBig(header + 2, captureHeaderSize, 2);
    captureBig(header + 4, 4, 4);
    captureBig(header + 8, static_cast<std::uint32_t>(values.width), 4);
    captureBig(header + 12, static_cast<std::uint32_t>(values.height), 4);
    captureBig(header + 16, static_cast<std::uint32_t>(values.bitsPerPixel), 4);
    captureBig(header + 20, static_cast<std::uint32_t>(values.refresh), 4);
    captureBig(header + 24, 1, 2);
    try {
        put(header, sizeof header);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the file has to be closed
        // here.
        std::fclose(file_);
        throw;
    }
    // The members start at 0, which would hold the box's minimum at 0; the extremes must be in
    // place before the first command.
    resetBox();
    {
        std::lock_guard<std::mutex> guard(captureListLock());
        captureList().push_back(this);
    }
    outsideSince_ = clock_.now();
}

CaptureFileConn::~CaptureFileConn() {
    {
        // Taken off the list first, so find cannot return a link whose file is already closed.
        std::lock_guard<std::mutex> guard(captureListLock());
        auto& list = captureList();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // A failed flush is only logged, since throwing from a destructor would end the process.
    if (std::fflush(file_) != 0)
        VX_LOG(sys::Logger::Error) << "capture file " << name_ << " not flushed";
    std::fclose(file_);
}

// The lock covers only the search; the pointer returned is good just as long as its owner keeps
// the link.
CaptureFileConn* CaptureFileConn::find(const std::string& name) {
    std::lock_guard<std::mutex> guard(captureListLock());
    for (CaptureFileConn* link : captureList())
        if (link->name_ == name)
            return link;
    return nullptr;
}

void CaptureFileConn::put(const std::uint8_t* data, std::size_t length) {
    if (length != 0 && std::fwrite(data, 1, length, file_) != length)
        throw sys::FileException(19, path_);
}

void CaptureFileConn::resetBox() {
    // Opposite extremes let the first span replace all four values through min and max.
    boxX_ = INT32_MAX;
    boxY_ = INT32_MAX;
    boxWidth_ = INT32_MIN;
    boxHeight_ = INT32_MIN;
}

std::int32_t CaptureFileConn::write(std::int32_t channel, const std::uint8_t* data,
                                    std::size_t length) {
    if (channel != 0 || length < 2 || data[0] != captureCommandStart)
        return 0;
    bool handled = false;
    for (std::size_t at = 0; at < length;) {
        std::size_t size = captureCommandLength(data + at, length - at);
        // What cannot be walked goes as one command, so that its bytes are kept in order.
        if (size == 0)
            size = length - at;
        // A refused command is stepped over but not recorded, so the accepted ones behind it in
        // the buffer are still found.
        if (acceptsCommand(data + at, size)) {
            // The first accepted command ends the stretch outside write, before take can close a
            // frame that stamps the total. A buffer with nothing accepted lets the stretch run on.
            if (!handled)
                outsideTicks_ += clock_.now() - outsideSince_;
            handled = true;
            take(data + at, size);
        }
        at += size;
    }
    // Restarted after the file writes, so their time is not counted as time outside.
    if (handled)
        outsideSince_ = clock_.now();
    return 0;
}

bool CaptureFileConn::acceptsCommand(const std::uint8_t* command, std::size_t size) {
    if (size < 2 || command[0] != captureCommandStart)
        return false;
    // The top three bits choose: opcodes 0x20-0x7F and 0xA0-0xBF pass, while 0xE0 is group 7 and
    // is refused.
    const std::uint32_t group = command[1] >> 5;
    return group == 1 || group == 2 || group == 3 || group == 5;
}

void CaptureFileConn::take(const std::uint8_t* command, std::size_t size) {
    const std::uint32_t group = command[1] >> 5;
    // Copied because the caller's buffer need not outlive the call, and before the frame closes,
    // so that the closing command belongs to its own frame.
    pending_.emplace_back(command, command + size);
    // A cut-off command can arrive here with as few as two bytes, so the size is checked before
    // the address and count are read.
    if (group == 3 && size >= 6) {
        const std::uint32_t address =
            std::uint32_t{command[2]} << 16 | std::uint32_t{command[3]} << 8 | command[4];
        const std::int32_t count = command[5] == 0 ? 256 : command[5];
        const auto width = static_cast<std::uint32_t>(emulatedMode().horizontal.active);
        // The 24-bit address counts pixels row by row at the emulated mode's width: at 1280,
        // address 2570 is x 10, y 2.
        const auto x = static_cast<std::int32_t>(address % width);
        const auto y = static_cast<std::int32_t>(address / width);
        boxX_ = std::min(boxX_, x);
        boxY_ = std::min(boxY_, y);
        boxWidth_ = std::max(boxWidth_, count);
        boxHeight_ = std::max(boxHeight_, 1);
    }
    if (group == 5)
        closeFrame();
}

void CaptureFileConn::closeFrame() {
    std::uint32_t total = 0;
    // The total covers the commands, closing one included, but not the record itself.
    for (const auto& command : pending_)
        total += static_cast<std::uint32_t>(command.size());
    std::uint8_t record[captureRecordSize] = {};
    captureBig(record, captureRecordSize, 2);
    captureBig(record + 2, total, 4);
    record[6] = 'N';
    record[7] = 'M';
    record[8] = 'N';
    record[9] = 'C';
    // The file holds 32 bits; the count itself is 64 bits, so a link that runs past 49.7 days
    // records the low bits, which a player reads as wrapping, and never fails a write: refusing
    // the stamp that wraps would refuse every frame after it.
    const std::int64_t perSecond = std::max<std::int64_t>(clock_.secondsToTicks(1.0), 1);
    // Whole seconds and the rest are converted apart, so the full tick count is never multiplied
    // by 1000. At 10,000,000 ticks a second, 25,000,000 ticks give 2000 + 500 = 2500 ms. The sum
    // runs over the link's life and is not reset per frame.
    const std::int64_t ms =
        outsideTicks_ / perSecond * 1000 + outsideTicks_ % perSecond * 1000 / perSecond;
    captureBig(record + 10, static_cast<std::uint32_t>(ms), 4);
    captureBig(record + 14, static_cast<std::uint32_t>(boxX_), 4);
    captureBig(record + 18, static_cast<std::uint32_t>(boxY_), 4);
    // The sum is unsigned so that it wraps: a frame without spans stores 0x7FFFFFFF + 0x80000000 =
    // 0xFFFFFFFF here and 0x7FFFFFFF as its start.
    captureBig(record + 22,
               static_cast<std::uint32_t>(boxX_) + static_cast<std::uint32_t>(boxWidth_), 4);
    captureBig(record + 26,
               static_cast<std::uint32_t>(boxY_) + static_cast<std::uint32_t>(boxHeight_), 4);
    put(record, sizeof record);
    for (const auto& command : pending_)
        put(command.data(), command.size());
    pending_.clear();
    resetBox();
    // Reached only when no put threw, so it counts frames handed over in full.
    ++records_;
}

std::size_t CaptureFileConn::query(const std::uint8_t* request, std::size_t requestLength,
                                   std::uint8_t* reply, std::size_t replyCapacity) {
    return answerEmulatedQuery(static_cast<std::uint16_t>(protocolVersion_), request, requestLength,
                               reply, replyCapacity);
}

bool CaptureFileConn::readMonitorByte(std::uint8_t& value) {
    value = 0;
    return false;
}

std::vector<NazoConfiguration> CaptureFileConn::configurations() {
    return {};
}

// Fixed values, as there is no device to ask; the size matches the emulated mode by which take
// splits addresses. Fields not named here keep what the caller had.
void CaptureFileConn::readCapabilities(NazoCapabilities& c) {
    c.renderingProtocolVersion = 0x200;
    c.maxWidth = 1280;
    c.maxHeight = 1024;
    c.maxPixelClock = 156000000;
    c.videoRamStart = 0;
    c.videoRamEnd = 0x1000000;
    c.ramBandwidth = 320;
}

} // namespace vx::nazo
