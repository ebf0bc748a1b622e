/*
 * Answers questions about the chip, the mode, blanking and the scan-out start from stored copies,
 * so these cost no link traffic but show only what the layer last recorded. Fills, copies, rows
 * and spans go unchanged to the owned drawing object, which also supplies the count of bytes
 * written and the writer asked for idleness. The link and the drawing object are held for the life
 * of the layer, and the order in which the two members are declared decides which one goes first
 * at the end.
 */
#pragma once
// The register layer of a first-generation adapter: owns the link, reads the device descriptor
// and the chip's capabilities when it is made, decides whether a mode fits the chip, programs
// modes into the timing registers (loading a configuration with the right pixel clock first on
// boards that need one), sets blanking and the scan-out start, and draws through its command
// writers and render modes. The device manager's thread only; no lock.

#include "core/legacy/device/NazoDrawing.h"
#include "core/legacy/device/NazoRaw.h"
#include "core/sys/logger/Logged.h"

#include <memory>

namespace vx::nazo {

// Logged is a virtual base, so when another base also inherits it virtually, the object still
// holds one shared Logged part.
class NazoRawV2 : public NazoRaw, public virtual sys::Logger::Logged {
public:
    // Throws sys::ErrorCodeException 7 when the link answers the descriptor request with fewer
    // than 30 bytes; the link is destroyed with the half-made layer.
    explicit NazoRawV2(std::unique_ptr<NazoConn> link);
    ~NazoRawV2() override;

    // Hands out a reference to the layer's own record, which is valid only while the layer lives.
    const NazoCapabilities& capabilities() const { return capabilities_; }

    std::uint32_t deviceKind() const override { return capabilities_.kind; }
    std::int32_t channelCount() const override { return capabilities_.protoEngineChannels; }
    // Only an obType of 1 reports a 24-bit checksum; every other value answers false.
    bool checksumIs24Bit() const override { return capabilities_.obType == 1; }
    std::int32_t memorySize() const override { return memorySize_; }
    bool isModeSupported(const sys::VideoMode& mode) override;
    void setMode(const sys::VideoMode& mode) override;
    // Returns a copy of the recorded mode; the timing registers are not read back, so a change
    // made straight through the register calls does not show here.
    sys::VideoMode getMode() const override { return currentMode_; }
    void setBlankingMode(BlankingMode mode) override;
    BlankingMode blankingMode() const override { return blankingMode_; }
    bool monitorSenseBit() override;
    bool readEdid(EdidBuffer& out) override;
    bool readMonitorByte(std::uint8_t& value) override;
    std::uint32_t readChecksum(std::int32_t width) override;
    std::uint32_t frameChecksum(std::int32_t width, std::int32_t height,
                                const std::uint8_t* plane16, std::int32_t stride16,
                                const std::uint8_t* plane8, std::int32_t stride8) const override;
    void setDisplayStart(const DisplayStart& start) override;
    DisplayStart getDisplayStart() const override { return displayStart_; }
    void waitFlip() override { drawing_->waitFlip(); }
    void setShadow(std::uint8_t* shadow) override;
    void setDrawBase(std::uint32_t address16, std::uint32_t address8) override;
    void fill8(std::uint32_t address, std::int32_t count, std::uint8_t value) override {
        drawing_->fill8(address, count, value);
    }
    void fill16(std::uint32_t address, std::int32_t count, std::uint16_t value) override {
        drawing_->fill16(address, count, value);
    }
    void copy8(std::uint32_t destination, std::int32_t count, std::uint32_t source) override {
        drawing_->copy8(destination, count, source);
    }
    void copy16(std::uint32_t destination, std::int32_t count, std::uint32_t source) override {
        drawing_->copy16(destination, count, source);
    }
    void setRenderMode(std::uint32_t kind, std::int32_t flags) override {
        drawing_->setRenderMode(kind, flags);
    }
    void setQuality(std::uint8_t quality) override { drawing_->setQuality(quality); }
    // Any nonzero byte counts as on: 1 and 255 both reach the drawing object as true.
    void setLineCopy(std::uint8_t on) override { drawing_->setLineCopy(on != 0); }
    // A 24-bit picture is kept as two planes, one of 16-bit and one of 8-bit elements, so each
    // needs its own address, stride and source, while width and rows are shared.
    void draw24Rows(std::uint32_t address16, std::int32_t stride16, std::uint32_t address8,
                    std::int32_t stride8, std::int32_t width, std::int32_t rows,
                    const std::uint16_t* source16, std::int32_t sourceStride16,
                    const std::uint8_t* source8, std::int32_t sourceStride8) override {
        drawing_->draw24Rows(address16, stride16, address8, stride8, width, rows, source16,
                             sourceStride16, source8, sourceStride8);
    }
    void draw16Rows(std::uint32_t address, std::int32_t stride, std::int32_t width,
                    std::int32_t rows, const std::uint16_t* source,
                    std::int32_t sourceStridePixels) override {
        drawing_->draw16Rows(address, stride, width, rows, source, sourceStridePixels);
    }
    void draw24Span(std::uint32_t address16, std::uint32_t address8, std::int32_t count,
                    const std::uint16_t* source16, const std::uint8_t* source8) override {
        drawing_->draw24Span(address16, address8, count, source16, source8);
    }
    void draw16Span(std::uint32_t address, std::int32_t count,
                    const std::uint16_t* source) override {
        drawing_->draw16Span(address, count, source);
    }
    void draw8Span(std::uint32_t address, std::int32_t count, const std::uint8_t* source) override {
        drawing_->draw8Span(address, count, source);
    }
    bool flush(bool sync, bool endOfFrame) override;
    std::uint64_t bytesWritten() const override { return drawing_->bytesWritten(); }
    void writeDirect(std::int32_t channel, const std::uint8_t* data, std::size_t length) override {
        drawing_->writeDirect(channel, data, length);
    }
    // Only writer0 of the drawing object is asked, and its answer stands for the whole layer.
    bool isIdle() override { return drawing_->writer0().isIdle(); }
    bool readRegisters(std::uint32_t address, std::uint8_t* buffer, std::size_t count) override;
    std::uint8_t readRegister(std::uint32_t address) override;
    bool writeRegisters(std::uint32_t address, const std::uint8_t* data,
                        std::size_t count) override;
    void writeRegister(std::uint32_t address, std::uint8_t value) override;
    // The layer keeps ownership: the caller must neither delete the pointer nor use it after the
    // layer is gone. Bytes written straight to the link can overtake commands that still wait in a
    // writer's buffer.
    NazoConn* connection() override { return link_.get(); }

private:
    void putRegister(std::uint8_t reg, std::uint8_t value);
    void endOfFrameMarker();
    void selectClock(const sys::VideoMode& mode);

    // Declared before drawing_, so it is destroyed after it: members go in reverse order, and the
    // link outlives the drawing object.
    std::unique_ptr<NazoConn> link_;
    NazoCapabilities capabilities_;
    sys::VideoMode currentMode_;
    BlankingMode blankingMode_ = 0;
    // The braces clear the start to zero, so getDisplayStart has a defined answer before the first
    // setDisplayStart.
    DisplayStart displayStart_{};
    std::int32_t memorySize_ = 0;
    // A raw pointer that starts null and does not keep the buffer alive, so the buffer must last
    // as long as the layer uses it.
    std::uint8_t* shadow_ = nullptr;
    // One base for each plane, since the 16-bit and 8-bit parts of a picture lie at separate
    // addresses.
    std::uint32_t drawBase16_ = 0;
    std::uint32_t drawBase8_ = 0;
    // The inline forwarding methods use this pointer without a null check, so it must be set
    // before the first of them is called.
    std::unique_ptr<NazoDrawing> drawing_;
};

// The header and the base block's checksum of an EDID.
bool edidHeaderAndChecksumValid(const std::uint8_t* edid, std::size_t length);

} // namespace vx::nazo
