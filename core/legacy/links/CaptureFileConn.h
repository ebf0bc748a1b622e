#pragma once
// A link that records what the render pipeline sends as a capture file: a 32-byte header with
// the display mode and a four-character-code list, then per frame a 30-byte record (length of
// the commands, "NMNC", milliseconds spent outside write, bounding box of the spans) followed by
// the frame's commands. The file is made new in the debug directory. Its owner's thread only.

#include "core/legacy/links/NazoConn.h"
#include "core/sys/time/Clock.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vx::nazo {

constexpr std::size_t captureHeaderSize = 32;
constexpr std::size_t captureRecordSize = 30;

class CaptureFileConn : public NazoConn {
public:
    // An empty name throws sys::ErrorCodeException 3, a medium that is off 8, a file that
    // cannot be made sys::FileException 16.
    CaptureFileConn(const std::string& name, std::uint32_t protocolVersion);
    // The same with the clock that measures the time outside write; it outlives the link.
    CaptureFileConn(const std::string& name, std::uint32_t protocolVersion,
                    const sys::Clock& clock);
    ~CaptureFileConn() override;

    // Records the commands of channel 0 writes that begin with a command, walked one by one; an
    // end-of-frame command closes the frame there, and the spans of every command widen its
    // box. A short file write throws sys::FileException 19.
    std::int32_t write(std::int32_t channel, const std::uint8_t* data, std::size_t length) override;
    std::int32_t read(std::int32_t, std::uint8_t*, std::size_t) override { return 0; }
    std::size_t query(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* reply,
                      std::size_t replyCapacity) override;
    std::vector<std::uint8_t> readEdid() override { return {}; }
    bool readMonitorByte(std::uint8_t& value) override;
    std::vector<NazoConfiguration> configurations() override;
    void selectConfiguration(std::int32_t) override {}
    void readCapabilities(NazoCapabilities& capabilities) override;
    bool sync(bool) override { return true; }

    const std::string& deviceName() const { return name_; }
    std::uint64_t records() const { return records_; }

    // The live capture link of that device name, or null.
    static CaptureFileConn* find(const std::string& name);

private:
    void put(const std::uint8_t* data, std::size_t length);
    static bool acceptsCommand(const std::uint8_t* command, std::size_t size);
    void take(const std::uint8_t* command, std::size_t size);
    void closeFrame();
    void resetBox();

    const sys::Clock& clock_;
    std::string name_;
    std::uint32_t protocolVersion_;
    std::wstring path_;
    std::FILE* file_ = nullptr;
    std::vector<std::vector<std::uint8_t>> pending_;
    std::int32_t boxX_ = 0, boxY_ = 0, boxWidth_ = 0, boxHeight_ = 0;
    std::uint64_t records_ = 0;
    // Time outside write, in ticks of the clock: the tick its current stretch
    // began with, and the sum of the stretches before.
    std::int64_t outsideSince_ = 0;
    std::int64_t outsideTicks_ = 0;
};

} // namespace vx::nazo
