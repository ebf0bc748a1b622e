/*
 * Presents a tablet's three channels as one device facade. The constructor stacks the link,
 * register layer and inner facade, each owning the one below, and keeps the event channel beside
 * them. Most calls go straight to the inner facade; mode support, flush and the page flip have
 * rules of their own.
 */
#include "core/legacy/network/IpadNazo.h"

#include "core/legacy/device/NazoImpl.h"
#include "core/legacy/device/NazoRawV2.h"
#include "core/legacy/network/BuildNazoConn.h"

namespace vx::nazo {

IpadNazo::IpadNazo(std::unique_ptr<ControlConn> control, std::unique_ptr<RenderConn> render,
                   std::unique_ptr<EventConn> events) {
    auto link = std::make_unique<BuildNazoConn>(std::move(control), std::move(render));
    auto raw = std::make_unique<NazoRawV2>(std::move(link));
    inner_ = std::make_unique<NazoImpl>(std::move(raw));
    // Moved in last: if a layer above throws, the event channel is still held by the parameter and
    // is released with it.
    events_ = std::move(events);
}

// Written out because members would otherwise be destroyed in reverse order, inner_ before
// events_; here the event channel goes first. NazoImpl must also be a complete type at this point.
IpadNazo::~IpadNazo() {
    events_.reset();
    inner_.reset();
}

bool IpadNazo::readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) {
    return inner_->readI2c(address, buffer);
}
bool IpadNazo::writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) {
    return inner_->writeI2c(address, buffer);
}
sys::VideoMode IpadNazo::getMode() const {
    return inner_->getMode();
}
void IpadNazo::setMode(const sys::VideoMode& mode) {
    inner_->setMode(mode);
}
bool IpadNazo::isModeSupported(const sys::VideoMode& mode) {
    // A 32-bit mode is refused here without asking the inner facade; a 16-bit mode still needs its
    // consent.
    return mode.bitsPerPixel <= 16 && inner_->isModeSupported(mode);
}
MonitorProbe IpadNazo::probeMonitor() {
    return inner_->probeMonitor();
}
bool IpadNazo::readEdid(EdidBuffer& out) {
    return inner_->readEdid(out);
}
void IpadNazo::setBlankingMode(BlankingMode mode) {
    inner_->setBlankingMode(mode);
}
void IpadNazo::setLineCopy(std::uint8_t on) {
    inner_->setLineCopy(on);
}
void IpadNazo::enableCache() {
    inner_->enableCache();
}
void IpadNazo::disableCache() {
    inner_->disableCache();
}
void IpadNazo::setRenderMode(std::uint32_t kind, std::int32_t flags) {
    inner_->setRenderMode(kind, flags);
}
void IpadNazo::drawSurface(const NazoRect& destination, const sys::Surface& source,
                           std::uint8_t quality) {
    inner_->drawSurface(destination, source, quality);
}
void IpadNazo::fillRect565(const NazoRect& rect, std::uint16_t colour) {
    inner_->fillRect565(rect, colour);
}
void IpadNazo::copyRect(const NazoRect& destination, NazoPoint source, std::int32_t sourcePage) {
    inner_->copyRect(destination, source, sourcePage);
}
void IpadNazo::fillRectRgb(const NazoRect& rect, std::uint32_t rgb) {
    inner_->fillRectRgb(rect, rgb);
}
bool IpadNazo::flush(bool, bool) {
    // Reports success, so callers that check the result carry on.
    return true;
}
bool IpadNazo::isIdle() {
    return inner_->isIdle();
}
std::int32_t IpadNazo::pageCount() const {
    return inner_->pageCount();
}
void IpadNazo::setDrawPage(std::int32_t page) {
    inner_->setDrawPage(page);
}
std::int32_t IpadNazo::drawPage() const {
    return inner_->drawPage();
}
void IpadNazo::setDisplayPage(std::int32_t page, std::uint32_t flags) {
    // Read before the change, since afterwards the old page is gone. With page 0 shown, setting
    // page 1 flips and flushes; setting page 1 again passes the call on without a flush.
    const std::int32_t shown = inner_->displayPage();
    inner_->setDisplayPage(page, flags);
    if (page != shown)
        inner_->flush(true, true);
}
std::int32_t IpadNazo::displayPage() const {
    return inner_->displayPage();
}
std::uint32_t IpadNazo::readDeviceChecksum() {
    return inner_->readDeviceChecksum();
}
bool IpadNazo::verifyDisplayedFrame(std::uint32_t& host, std::uint32_t& device) {
    return inner_->verifyDisplayedFrame(host, device);
}
std::uint32_t IpadNazo::deviceKind() const {
    return inner_->deviceKind();
}

} // namespace vx::nazo
