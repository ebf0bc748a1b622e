#pragma once
// The register layer of a first-generation adapter as the facade sees it: modes, blanking, the
// scan-out start, monitor and checksum queries, and the drawing operations in adapter addresses.
// Owned by the facade; called on the device manager's thread only.

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/TimingCodes.h"
#include "core/monitor/timing/VideoTiming.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::nazo {

class NazoConn;

// 0 None, 1 Black, 2 NotSet, 3 Suspend, 5 Standby, 6 TempPowerOff, 7 PowerOff.
using BlankingMode = std::uint8_t;

// {plane16Address, plane16Stride, plane8Address, plane8Stride}.
using DisplayStart = std::array<std::int32_t, 4>;

struct EdidBuffer {
    std::int32_t length = 0;
    std::uint8_t bytes[1024] = {};
};

class NazoRaw {
public:
    virtual ~NazoRaw() = default;

    virtual std::uint32_t deviceKind() const = 0;
    virtual std::int32_t channelCount() const = 0;
    virtual bool checksumIs24Bit() const = 0;
    virtual std::int32_t memorySize() const = 0;
    virtual bool isModeSupported(const sys::VideoMode& mode) = 0;
    BoardPageLayout layoutOf(const sys::VideoMode& mode) const {
        return computeLayout(mode, memorySize());
    }
    virtual void setMode(const sys::VideoMode& mode) = 0;
    virtual sys::VideoMode getMode() const = 0;
    virtual void setBlankingMode(BlankingMode mode) = 0;
    virtual BlankingMode blankingMode() const = 0;
    virtual bool monitorSenseBit() = 0;
    virtual bool readEdid(EdidBuffer& out) = 0;
    virtual bool readMonitorByte(std::uint8_t& value) = 0;
    virtual std::uint32_t readChecksum(std::int32_t width) = 0;
    // The XOR of the RGB888 values of width x height pixels rebuilt from the two planes, whose
    // rows follow each other (the strides play no part).
    virtual std::uint32_t frameChecksum(std::int32_t width, std::int32_t height,
                                        const std::uint8_t* plane16, std::int32_t stride16,
                                        const std::uint8_t* plane8, std::int32_t stride8) const = 0;
    virtual void setDisplayStart(const DisplayStart& start) = 0;
    virtual DisplayStart getDisplayStart() const = 0;
    virtual void waitFlip() = 0;
    // The facade's pixel cache, or null; the layer never touches a cache it no longer holds.
    virtual void setShadow(std::uint8_t* shadow) = 0;
    virtual void setDrawBase(std::uint32_t address16, std::uint32_t address8) = 0;
    virtual void fill8(std::uint32_t address, std::int32_t count, std::uint8_t value) = 0;
    virtual void fill16(std::uint32_t address, std::int32_t count, std::uint16_t value) = 0;
    virtual void copy8(std::uint32_t destination, std::int32_t count, std::uint32_t source) = 0;
    virtual void copy16(std::uint32_t destination, std::int32_t count, std::uint32_t source) = 0;
    virtual void setRenderMode(std::uint32_t kind, std::int32_t flags) = 0;
    virtual void setQuality(std::uint8_t quality) = 0;
    virtual void setLineCopy(std::uint8_t on) = 0;
    virtual void draw24Rows(std::uint32_t address16, std::int32_t stride16, std::uint32_t address8,
                            std::int32_t stride8, std::int32_t width, std::int32_t rows,
                            const std::uint16_t* source16, std::int32_t sourceStride16,
                            const std::uint8_t* source8, std::int32_t sourceStride8) = 0;
    virtual void draw16Rows(std::uint32_t address, std::int32_t stride, std::int32_t width,
                            std::int32_t rows, const std::uint16_t* source,
                            std::int32_t sourceStridePixels) = 0;
    virtual void draw24Span(std::uint32_t address16, std::uint32_t address8, std::int32_t count,
                            const std::uint16_t* source16, const std::uint8_t* source8) = 0;
    virtual void draw16Span(std::uint32_t address, std::int32_t count,
                            const std::uint16_t* source) = 0;
    virtual void draw8Span(std::uint32_t address, std::int32_t count,
                           const std::uint8_t* source) = 0;
    virtual bool flush(bool sync, bool endOfFrame) = 0;
    virtual bool isIdle() = 0;
    // Every byte the layer's writers have sent or placed.
    virtual std::uint64_t bytesWritten() const = 0;
    virtual void writeDirect(std::int32_t channel, const std::uint8_t* data,
                             std::size_t length) = 0;
    virtual bool readRegisters(std::uint32_t address, std::uint8_t* buffer, std::size_t count) = 0;
    virtual std::uint8_t readRegister(std::uint32_t address) = 0;
    virtual bool writeRegisters(std::uint32_t address, const std::uint8_t* data,
                                std::size_t count) = 0;
    virtual void writeRegister(std::uint32_t address, std::uint8_t value) = 0;
    virtual NazoConn* connection() = 0;
};

} // namespace vx::nazo
