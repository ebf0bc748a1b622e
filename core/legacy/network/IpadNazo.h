#pragma once
// The device facade of a network tablet: the first-generation facade over the register layer over
// the tablet's link, with the tablet's event channel beside it. A tablet shows 16-bit modes only,
// paces itself by the sync mark that follows each new frame, and so ignores the flushes a caller
// asks for. Calls come from the device manager's thread.

#include "core/legacy/device/Nazo.h"
#include "core/legacy/network/TabletChannels.h"

#include <memory>

namespace vx::nazo {

class NazoImpl;

class IpadNazo : public Nazo {
public:
    // Throws what the register layer or facade throws when the tablet's answers do not fit;
    // everything made so far is released then.
    IpadNazo(std::unique_ptr<ControlConn> control, std::unique_ptr<RenderConn> render,
             std::unique_ptr<EventConn> events);
    ~IpadNazo() override;

    bool readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) override;
    bool writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) override;
    sys::VideoMode getMode() const override;
    void setMode(const sys::VideoMode& mode) override;
    // False for more than 16 bits per pixel.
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
    // Does nothing: the flip to a new page flushes.
    bool flush(bool sync, bool endOfFrame) override;
    bool isIdle() override;
    std::int32_t pageCount() const override;
    void setDrawPage(std::int32_t page) override;
    std::int32_t drawPage() const override;
    // A flip to another page is followed by a flush with sync and end of frame.
    void setDisplayPage(std::int32_t page, std::uint32_t flags) override;
    std::int32_t displayPage() const override;
    std::uint32_t readDeviceChecksum() override;
    bool verifyDisplayedFrame(std::uint32_t& host, std::uint32_t& device) override;
    std::uint32_t deviceKind() const override;

private:
    std::unique_ptr<EventConn> events_;
    std::unique_ptr<NazoImpl> inner_;
};

} // namespace vx::nazo
