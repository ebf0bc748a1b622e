#pragma once
// The device facade of a first-generation adapter over its register layer: keeps the frame
// buffer's geometry (one or two pages of a 16-bit and, in 24-bit modes, an 8-bit plane), the
// pixel cache (the host copy of the adapter's memory) and a fixed conversion buffer, and turns
// surface regions, fills and copies into register-layer operations. No lock: the device manager
// serialises the calls of one device.

#include "core/legacy/device/Nazo.h"
#include "core/pixel/geometry/Transform.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"

#include <memory>
#include <vector>

namespace vx::nazo {

class NazoImpl : public Nazo,
                 public virtual sys::Logger::Logged,
                 public sys::instrumentation::Instrumented {
public:
    explicit NazoImpl(std::unique_ptr<NazoRaw> raw);
    ~NazoImpl() override;

    bool readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) override;
    bool writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) override;
    sys::VideoMode getMode() const override { return mode_; }
    void setMode(const sys::VideoMode& mode) override { applyMode(mode, false); }
    bool isModeSupported(const sys::VideoMode& mode) override;
    MonitorProbe probeMonitor() override;
    bool readEdid(EdidBuffer& out) override;
    void setBlankingMode(BlankingMode mode) override;
    void setLineCopy(std::uint8_t on) override;
    void enableCache() override;
    void disableCache() override;
    void setRenderMode(std::uint32_t kind, std::int32_t flags) override;
    void drawSurface(const NazoRect& destination, const sys::Surface& source,
                     std::uint8_t quality) override;
    void fillRect565(const NazoRect& rect, std::uint16_t colour) override;
    void copyRect(const NazoRect& destination, NazoPoint source, std::int32_t sourcePage) override;
    void fillRectRgb(const NazoRect& rect, std::uint32_t rgb) override;
    bool flush(bool sync, bool endOfFrame) override;
    bool isIdle() override;
    bool closedByRemoval() const override;
    std::int32_t pageCount() const override;
    void setDrawPage(std::int32_t page) override;
    std::int32_t drawPage() const override { return drawPage_; }
    void setDisplayPage(std::int32_t page, std::uint32_t flags) override;
    std::int32_t displayPage() const override { return displayPage_; }
    std::uint32_t readDeviceChecksum() override;
    bool verifyDisplayedFrame(std::uint32_t& host, std::uint32_t& device) override;
    std::uint32_t deviceKind() const override;

    // Copies from another device's cache; a null source or this object is copyRect.
    void copyFromDevice(const NazoRect& destination, NazoImpl* source, NazoPoint sourcePoint,
                        std::int32_t sourcePage);
    // Overlap-safe copy within the draw page.
    void copyRectInPage(const NazoRect& destination, NazoPoint source);
    bool readRegisters(std::uint32_t address, std::uint8_t* buffer, std::size_t count);
    std::uint8_t readRegister(std::uint32_t address);
    bool writeRegisters(std::uint32_t address, const std::uint8_t* data, std::size_t count);
    void writeRegister(std::uint32_t address, std::uint8_t value);

    // Page p's 16-bit and 8-bit pixels in the cache; sys::InternalError "No cache pixels
    // available" without a cache.
    const std::uint8_t* cache16(std::int32_t page, std::int32_t x, std::int32_t y) const;
    const std::uint8_t* cache8(std::int32_t page, std::int32_t x, std::int32_t y) const;

private:
    // The tests' view of its state.
    friend struct NazoImplTestAccess;

    NazoRaw& raw() const;
    // Debug when the link lost its board, so the flush could not but fail; else Warn.
    int finalFlushLevel() const;
    void applyMode(const sys::VideoMode& mode, bool force);
    NazoRect clipToVisible(const NazoRect& rect) const;
    std::uint32_t address16(std::int32_t page, std::int32_t x, std::int32_t y) const;
    std::uint32_t address8(std::int32_t page, std::int32_t x, std::int32_t y) const;
    void copyRows(const NazoRect& destination, NazoPoint source, std::int32_t sourcePage,
                  bool bottomUp);
    bool clipCopy(NazoRect& destination, NazoPoint& source) const;
    void fillPlanes(const NazoRect& rect, std::uint16_t value16, std::uint8_t value8, bool both);
    // Vertical enlargement by factor: each source row is sent once and repeated by the adapter.
    // False when no view of the source can be made.
    bool drawScaled(const NazoRect& clipped, const sys::Surface& source, double factor);
    const sys::Surface* scaledView(const sys::Surface& source, double factor);

    std::unique_ptr<NazoRaw> raw_;
    sys::VideoMode mode_;
    DisplayStart displayStart_{};
    NazoRect visible_;
    BoardPageLayout layout_;
    std::int32_t lastPage_ = 0;
    std::int32_t displayPage_ = 0;
    std::int32_t drawPage_ = 0;
    BlankingMode blankingMode_ = 0;
    std::vector<std::uint8_t> cache_;
    // One band of 32,768 pixels in split form: 16-bit words, then the 8-bit plane.
    std::vector<std::uint16_t> scratch_;
    // The last view of a source compressed by its vertical scale, and what it was made for.
    std::unique_ptr<sys::Surface> scaledSource_;
    sys::geometry::Transform scaledFor_;
    std::uint32_t scaledFormat_ = 0;
    std::int32_t scaledWidth_ = 0;
    std::int32_t scaledHeight_ = 0;
    double scaledFactor_ = 0;
    sys::instrumentation::Counter64 pixelsDrawn_;
    sys::instrumentation::Counter64 pixelsCopied_;
};

// Pixels the conversion buffer holds at once.
constexpr std::int32_t facadeBandPixels = 32768;
// The pixel cache covers the whole 24-bit address space (and the three bytes a span may read
// past its end), so no address the layer computes can reach outside it, whatever the memory
// size.
constexpr std::size_t pixelCacheSize = (std::size_t{1} << 24) + 3;

} // namespace vx::nazo
