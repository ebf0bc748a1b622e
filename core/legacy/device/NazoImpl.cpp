/*
 * Presents the device as pages, rectangles and surfaces on top of the register layer raw_, which
 * works with adapter addresses. Drawing is clipped to the visible area, turned into plane
 * addresses from layout_ and the page number, and passed on in rows or bands; flush sends it.
 * Modes deeper than 16 bits use a second plane for the low colour bits. visible_, layout_ and
 * lastPage_ depend on the mode, so they are renewed before a page is set. cache_ is lent to the
 * layer as its shadow and must be detached before its memory goes.
 */
#include "core/legacy/device/NazoImpl.h"

#include "core/legacy/links/NazoConn.h"
#include "core/pixel/format/FormatCodes.h"
#include "core/pixel/surface/Surface.h"
#include "core/pixel/surface/SurfaceFactory.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace vx::nazo {

namespace {

constexpr std::int32_t facadeNoLayer = 5;
constexpr std::int32_t facadeBadPage = 6;
constexpr std::int32_t facadeBadSourcePage = 3;
constexpr std::uint32_t facadeAddressMask = 0xFFFFFF;
// Absorbs rounding where bounds and scale steps become whole pixels: an edge at 10.000001 less
// this tolerance is 9.999991, whose ceiling is 10 rather than 11.
constexpr double facadeTolerance = 1e-5;

struct FacadeSplit {
    std::uint16_t p16;
    std::uint8_t p8;
};

// Splits a colour without loss: the high 5, 6 and 5 bits form the 16-bit value, and the remaining
// 3, 2 and 3 low bits the 8-bit one. For example, 0xFF8041 becomes 0xFC08 and 0xE1.
FacadeSplit facadeSplit(std::uint32_t rgb) {
    const std::uint32_t r = (rgb >> 16) & 0xFF;
    const std::uint32_t g = (rgb >> 8) & 0xFF;
    const std::uint32_t b = rgb & 0xFF;
    return {static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)),
            static_cast<std::uint8_t>((r & 7) << 5 | (g & 3) << 3 | (b & 7))};
}

} // namespace

// The base class reads the link's name before raw_ takes over the pointer. The buffer of 16-bit
// elements has 3 / 2 per pixel, that is three bytes: two for the 16-bit plane and one for the
// 8-bit plane. The layout has to be known before setDrawPage, which checks the page and computes
// addresses from it; drawing starts on the page already displayed.
NazoImpl::NazoImpl(std::unique_ptr<NazoRaw> raw)
    : Identity("NazoImpl", raw ? sys::Identity::fullNameOf(raw->connection()) : std::string(),
               nullptr),
      Logged(), raw_(std::move(raw)), scratch_(facadeBandPixels * 3 / 2),
      pixelsDrawn_(this, "PixelsDrawn", 0), pixelsCopied_(this, "PixelsCopied", 0) {
    // A facade without a register layer (its link never opened) is refused here rather than
    // failing on first use.
    if (!raw_)
        throw sys::ErrorCodeException(facadeNoLayer);
    mode_ = raw_->getMode();
    visible_ = {0, 0, mode_.horizontal.active, mode_.vertical.active};
    layout_ = raw_->layoutOf(mode_);
    lastPage_ = layout_.pages - 1;
    displayStart_ = raw_->getDisplayStart();
    displayPage_ =
        layout_.pageSize > 0 ? std::clamp(displayStart_[0] / layout_.pageSize, 0, lastPage_) : 0;
    setDrawPage(displayPage_);
    blankingMode_ = raw_->blankingMode();
}

NazoImpl::~NazoImpl() {
    if (raw_) {
        // A board that left takes its last frame with it: only a flush that failed otherwise is
        // worth a look.
        try {
            raw_->flush(true, true);
        } catch (const std::exception& e) {
            VX_LOG(finalFlushLevel()) << "final flush failed: " << e.what();
        }
        raw_->setShadow(nullptr);
    }
    cache_.clear();
    raw_.reset();
}

bool NazoImpl::closedByRemoval() const {
    const NazoConn* link = raw_ ? raw_->connection() : nullptr;
    return link != nullptr && link->closedByRemoval();
}

int NazoImpl::finalFlushLevel() const {
    return closedByRemoval() ? sys::Logger::Debug : sys::Logger::Warn;
}

// Access through here turns a missing layer into an error code instead of a null dereference.
NazoRaw& NazoImpl::raw() const {
    if (!raw_)
        throw sys::ErrorCodeException(facadeNoLayer);
    return *raw_;
}

bool NazoImpl::readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) {
    return raw().connection()->readI2c(address, buffer);
}

bool NazoImpl::writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) {
    return raw().connection()->writeI2c(address, buffer);
}

bool NazoImpl::isModeSupported(const sys::VideoMode& mode) {
    return raw().isModeSupported(mode);
}

// force skips the support check. The mode is read back from the layer, and everything derived from
// it is computed from that answer. A page that no longer exists falls back to page 0. The display
// start is sent even when the page number stays the same, because its offsets and strides come
// from the new layout; flag 1 avoids a flip wait.
void NazoImpl::applyMode(const sys::VideoMode& m, bool force) {
    NazoRaw& layer = raw();
    VX_LOG(sys::Logger::Info) << "mode " << m.shortText() << " at " << m.bitsPerPixel
                              << " bits: " << static_cast<const sys::VideoTiming&>(m);
    if (!force && !layer.isModeSupported(m))
        throw sys::ErrorCodeException(facadeBadPage);
    layer.setMode(m);
    mode_ = layer.getMode();
    visible_ = {0, 0, mode_.horizontal.active, mode_.vertical.active};
    layout_ = layer.layoutOf(mode_);
    lastPage_ = layout_.pages - 1;
    if (lastPage_ < drawPage_)
        setDrawPage(0);
    if (lastPage_ < displayPage_)
        displayPage_ = 0;
    setDisplayPage(displayPage_, 1);
}

MonitorProbe NazoImpl::probeMonitor() {
    std::uint8_t value = 0;
    if (raw().readMonitorByte(value))
        return {1, 1, value};
    return {0, static_cast<std::uint8_t>(raw().monitorSenseBit() ? 1 : 0), 0};
}

bool NazoImpl::readEdid(EdidBuffer& out) {
    return raw().readEdid(out);
}

// Mode 0 also applies the current video mode again, forced, so that it is not refused by the
// support check.
void NazoImpl::setBlankingMode(BlankingMode mode) {
    raw().setBlankingMode(mode);
    blankingMode_ = mode;
    if (mode == 0)
        applyMode(mode_, true);
}

void NazoImpl::setLineCopy(std::uint8_t on) {
    raw().setLineCopy(on);
}

void NazoImpl::enableCache() {
    if (!cache_.empty())
        return;
    NazoRaw& layer = raw();
    // Cache and adapter memory are both zeroed before the layer gets the pointer. If they
    // differed, a pixel equal to its cached value could be skipped although the adapter holds
    // something else. Enabling the cache therefore erases the picture; a repeated call returns
    // early and keeps it.
    cache_.assign(pixelCacheSize, 0);
    layer.fill8(0, layer.memorySize() + 3, 0);
    layer.flush(true, true);
    layer.setShadow(cache_.data());
    flush(false, true);
}

void NazoImpl::disableCache() {
    if (cache_.empty())
        return;
    // The layer lets go of the cache before it goes, so no later span reads freed memory.
    if (raw_)
        raw_->setShadow(nullptr);
    // Swapping with an empty vector releases the memory, which clear() would keep as capacity. An
    // empty cache_ also means that caching is off.
    std::vector<std::uint8_t>().swap(cache_);
}

void NazoImpl::setRenderMode(std::uint32_t kind, std::int32_t flags) {
    raw().setRenderMode(kind, flags);
}

// The sums are 64-bit, so a large position plus width cannot overflow. In a visible area of 800 x
// 600, the rectangle -10, 590 of size 50 x 20 becomes 0, 590 of size 40 x 10. No overlap, or a
// negative size, gives an empty rectangle.
NazoRect NazoImpl::clipToVisible(const NazoRect& r) const {
    const std::int64_t x0 = std::max<std::int64_t>(r.x, visible_.x);
    const std::int64_t y0 = std::max<std::int64_t>(r.y, visible_.y);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.width,
                                                   std::int64_t{visible_.x} + visible_.width);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.height,
                                                   std::int64_t{visible_.y} + visible_.height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
            static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
}

// Works in 64 bits and masks last, so a plane that passes the end of memory continues at its
// start. With pages of 0x100000 bytes, plane offset 0 and stride 2048, page 1, x 10, y 2 gives
// 0x100000 + 4096 + 20 = 0x101014.
std::uint32_t NazoImpl::address16(std::int32_t page, std::int32_t x, std::int32_t y) const {
    const std::int64_t a = std::int64_t{page} * layout_.pageSize + layout_.plane16Offset +
                           std::int64_t{y} * layout_.plane16Stride + 2 * std::int64_t{x};
    return static_cast<std::uint32_t>(a) & facadeAddressMask;
}

std::uint32_t NazoImpl::address8(std::int32_t page, std::int32_t x, std::int32_t y) const {
    const std::int64_t a = std::int64_t{page} * layout_.pageSize + layout_.plane8Offset +
                           std::int64_t{y} * layout_.plane8Stride + x;
    return static_cast<std::uint32_t>(a) & facadeAddressMask;
}

// The pointer leads into cache_ and is good until the cache is disabled.
const std::uint8_t* NazoImpl::cache16(std::int32_t page, std::int32_t x, std::int32_t y) const {
    if (cache_.empty())
        throw sys::InternalError("No cache pixels available", 0);
    return cache_.data() + address16(page, x, y);
}

const std::uint8_t* NazoImpl::cache8(std::int32_t page, std::int32_t x, std::int32_t y) const {
    if (cache_.empty())
        throw sys::InternalError("No cache pixels available", 0);
    return cache_.data() + address8(page, x, y);
}

void NazoImpl::drawSurface(const NazoRect& destination, const sys::Surface& source,
                           std::uint8_t quality) {
    NazoRaw& layer = raw();
    NazoRect d = clipToVisible(destination);
    if (d.width <= 0 || d.height <= 0)
        return;
    const sys::geometry::RectD& b = source.bounds();
    // The bounds are in destination coordinates. Rounding the near edges up and the far edges down
    // keeps just the pixels the source covers whole; what remains is clipped against the visible
    // area and then counted.
    const double sx0 = std::ceil(b.x - facadeTolerance);
    const double sy0 = std::ceil(b.y - facadeTolerance);
    const double sx1 = std::floor(b.x + b.width + facadeTolerance);
    const double sy1 = std::floor(b.y + b.height + facadeTolerance);
    const double x0 = std::max<double>(d.x, sx0);
    const double y0 = std::max<double>(d.y, sy0);
    const double x1 = std::min<double>(static_cast<double>(d.x) + d.width, sx1);
    const double y1 = std::min<double>(static_cast<double>(d.y) + d.height, sy1);
    if (x1 <= x0 || y1 <= y0)
        return;
    d = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
         static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
    pixelsDrawn_ += static_cast<std::uint64_t>(d.width) * static_cast<std::uint64_t>(d.height);
    layer.setQuality(quality);

    // An untransformed surface in this format needs no conversion, so its own rows go to the
    // layer. Surface and screen coordinates coincide here, which is why d.x and d.y index the
    // buffer directly.
    if (sys::geometry::Transform::equals(source.transform(),
                                         sys::geometry::Transform::identity()) &&
        source.format == sys::pixel::nm16Format && source.data != nullptr) {
        // Rows advance by the buffer's own pitch, which may exceed its visible width.
        const auto* first = reinterpret_cast<const std::uint16_t*>(
            source.data + std::int64_t{d.y} * source.pitch + 2 * std::int64_t{d.x});
        layer.draw16Rows(address16(drawPage_, d.x, d.y), layout_.plane16Stride, d.width, d.height,
                         first, source.pitch / 2);
        return;
    }

    const auto parts = sys::geometry::Transform::decompose(source.transform());
    const auto orientation = static_cast<std::int32_t>(parts.orientation);
    const bool turned =
        orientation == 1 || orientation == 3 || orientation == 6 || orientation == 7;
    // In a turned orientation the source's horizontal scale acts vertically on the screen.
    // Vertical enlargement is tried by repeating rows first; if no view can be made for that, the
    // band loop below draws the surface.
    const double vertical = turned ? parts.scaleX : parts.scaleY;
    if (vertical > 1 + facadeTolerance && drawScaled(d, source, vertical))
        return;

    // Bands that the conversion buffer holds whole, whatever the surface suggests.
    std::int32_t band = static_cast<std::int32_t>(
        std::floor(static_cast<double>(source.bandHeight()) * b.width / d.width + facadeTolerance));
    // Clipping narrows the rows, so more of them fit: a suggested height of 16 for bounds 640 wide
    // becomes 32 when 320 pixels remain. The buffer's capacity then limits the result.
    band = std::clamp(band, 1, std::max(1, facadeBandPixels / d.width));
    const bool deep = mode_.bitsPerPixel > 16;
    for (std::int32_t top = 0; top < d.height; top += band) {
        const std::int32_t rows = std::min(band, d.height - top);
        const sys::geometry::RectD rect{static_cast<double>(d.x), static_cast<double>(d.y) + top,
                                        static_cast<double>(d.width), static_cast<double>(rows)};
        const std::int32_t y = d.y + top;
        if (deep) {
            source.readSplit(rect, scratch_.data());
            // The 8-bit plane follows the 16-bit one in the buffer, at 2 * width * rows bytes:
            // 6400 for 320 x 10. The offset uses rows and not band, as the last band may be
            // shorter.
            const auto* plane8 = reinterpret_cast<const std::uint8_t*>(scratch_.data()) +
                                 std::size_t{2} * static_cast<std::size_t>(d.width * rows);
            layer.draw24Rows(address16(drawPage_, d.x, y), layout_.plane16Stride,
                             address8(drawPage_, d.x, y), layout_.plane8Stride, d.width, rows,
                             scratch_.data(), d.width, plane8, d.width);
        } else {
            source.read565(rect, scratch_.data());
            layer.draw16Rows(address16(drawPage_, d.x, y), layout_.plane16Stride, d.width, rows,
                             scratch_.data(), d.width);
        }
    }
}

// Keeps one view of the source with its vertical enlargement undone. While transform, format, size
// and factor stay the same, just the buffer pointer and pitch are replaced, which spares building
// a view for each frame. The view belongs to scaledSource_ and lasts until a call with other
// properties; null means that none could be made.
const sys::Surface* NazoImpl::scaledView(const sys::Surface& source, double factor) {
    const bool same = scaledSource_ &&
                      sys::geometry::Transform::equals(source.transform(), scaledFor_) &&
                      source.format.value() == scaledFormat_ && source.width == scaledWidth_ &&
                      source.height == scaledHeight_ && factor == scaledFactor_;
    if (same) {
        scaledSource_->setBuffer(source.data, source.pitch);
        return scaledSource_.get();
    }
    scaledSource_ = source.transformed(sys::geometry::Transform::scaling(1, 1 / factor));
    if (!scaledSource_) {
        VX_LOG(sys::Logger::Error) << "no compressed view of a source scaled by " << factor;
        return nullptr;
    }
    scaledFor_ = source.transform();
    scaledFormat_ = source.format.value();
    scaledWidth_ = source.width;
    scaledHeight_ = source.height;
    scaledFactor_ = factor;
    return scaledSource_.get();
}

// Walks the screen rows and advances 1 / factor source rows for each. With factor 2 from row 0 the
// positions 0, 0.5, 1 and 1.5 give source rows 0, 0, 1 and 1, so the second and fourth are copied
// inside the adapter rather than sent again. As factor is above 1, row does not decrease and
// repeats are adjacent. lastRow starts at a value no real row has.
bool NazoImpl::drawScaled(const NazoRect& d, const sys::Surface& source, double factor) {
    const sys::Surface* view = scaledView(source, factor);
    if (view == nullptr)
        return false;
    NazoRaw& layer = raw();
    const bool deep = mode_.bitsPerPixel > 16;
    const std::int32_t bandRows = std::max(1, facadeBandPixels / d.width);
    const double step = 1 / factor;
    double position = static_cast<double>(d.y) * step;
    std::int64_t lastRow = std::numeric_limits<std::int64_t>::min();
    std::int64_t bufferedFirst = 0;
    std::int32_t bufferedRows = 0;
    std::uint32_t last16 = 0;
    std::uint32_t last8 = 0;
    for (std::int32_t i = 0; i < d.height; ++i, position += step) {
        const std::int32_t y = d.y + i;
        const std::uint32_t a16 = address16(drawPage_, d.x, y);
        const std::uint32_t a8 = address8(drawPage_, d.x, y);
        const auto row = static_cast<std::int64_t>(std::floor(position + facadeTolerance));
        if (row == lastRow) {
            // The adapter repeats the row it has already.
            layer.copy16(a16, d.width, last16);
            if (deep)
                layer.copy8(a8, d.width, last8);
            continue;
        }
        // Converts a whole band once the wanted row leaves the buffered one; index is then the
        // row's place in that band.
        if (row < bufferedFirst || row >= bufferedFirst + bufferedRows) {
            bufferedFirst = row;
            bufferedRows = bandRows;
            const sys::geometry::RectD rect{static_cast<double>(d.x), static_cast<double>(row),
                                            static_cast<double>(d.width),
                                            static_cast<double>(bufferedRows)};
            if (deep)
                view->readSplit(rect, scratch_.data());
            else
                view->read565(rect, scratch_.data());
        }
        const std::size_t index = static_cast<std::size_t>(row - bufferedFirst);
        const std::uint16_t* row16 = scratch_.data() + index * static_cast<std::size_t>(d.width);
        if (deep) {
            const auto* plane8 =
                reinterpret_cast<const std::uint8_t*>(scratch_.data()) +
                2 * static_cast<std::size_t>(d.width) * static_cast<std::size_t>(bufferedRows);
            layer.draw24Span(a16, a8, d.width, row16,
                             plane8 + index * static_cast<std::size_t>(d.width));
        } else {
            layer.draw16Span(a16, d.width, row16);
        }
        lastRow = row;
        last16 = a16;
        last8 = a8;
    }
    return true;
}

void NazoImpl::fillPlanes(const NazoRect& rect, std::uint16_t value16, std::uint8_t value8,
                          bool both) {
    NazoRaw& layer = raw();
    const NazoRect r = clipToVisible(rect);
    if (r.width <= 0 || r.height <= 0)
        return;
    for (std::int32_t y = r.y; y < r.y + r.height; ++y) {
        layer.fill16(address16(drawPage_, r.x, y), r.width, value16);
        if (both)
            layer.fill8(address8(drawPage_, r.x, y), r.width, value8);
    }
}

void NazoImpl::fillRect565(const NazoRect& rect, std::uint16_t v) {
    if (mode_.bitsPerPixel <= 16) {
        fillPlanes(rect, v, 0, false);
        return;
    }
    // Widens the value with zero low bits, so splitting it gives the same 16-bit value and 0 for
    // the other plane: 0xFFFF becomes 0xF8FCF8, then 0xFFFF and 0. Writing that 0 clears low bits
    // left by earlier drawing.
    const std::uint32_t rgb = ((std::uint32_t{v} >> 11) << 3) << 16 |
                              (((std::uint32_t{v} >> 5) & 0x3F) << 2) << 8 |
                              ((std::uint32_t{v} & 0x1F) << 3);
    const FacadeSplit s = facadeSplit(rgb);
    fillPlanes(rect, s.p16, s.p8, true);
}

void NazoImpl::fillRectRgb(const NazoRect& rect, std::uint32_t rgb) {
    const FacadeSplit s = facadeSplit(rgb);
    fillPlanes(rect, s.p16, s.p8, mode_.bitsPerPixel > 16);
}

// Clips both sides and keeps them aligned, changing its arguments. In an 800 x 600 area, a 100 x
// 50 copy from 750, 0 to -10, 0 first loses 10 columns on the left, which moves the source to 760;
// the source then has 40 columns left, so 40 x 50 pixels go to 0, 0.
bool NazoImpl::clipCopy(NazoRect& d, NazoPoint& s) const {
    const NazoRect clipped = clipToVisible(d);
    if (clipped.width <= 0 || clipped.height <= 0)
        return false;
    s.x += clipped.x - d.x;
    s.y += clipped.y - d.y;
    const NazoRect source = clipToVisible({s.x, s.y, clipped.width, clipped.height});
    if (source.width <= 0 || source.height <= 0)
        return false;
    d = {clipped.x + (source.x - s.x), clipped.y + (source.y - s.y), source.width, source.height};
    s = {source.x, source.y};
    return true;
}

// bottomUp settles the order between rows; overlap inside a row is left to the layer's copy.
void NazoImpl::copyRows(const NazoRect& d, NazoPoint s, std::int32_t sourcePage, bool bottomUp) {
    NazoRaw& layer = raw();
    pixelsCopied_ += static_cast<std::uint64_t>(d.width) * static_cast<std::uint64_t>(d.height);
    for (std::int32_t i = 0; i < d.height; ++i) {
        const std::int32_t row = bottomUp ? d.height - 1 - i : i;
        layer.copy16(address16(drawPage_, d.x, d.y + row), d.width,
                     address16(sourcePage, s.x, s.y + row));
        if (mode_.bitsPerPixel > 16)
            layer.copy8(address8(drawPage_, d.x, d.y + row), d.width,
                        address8(sourcePage, s.x, s.y + row));
    }
}

void NazoImpl::copyRect(const NazoRect& destination, NazoPoint source, std::int32_t sourcePage) {
    if (sourcePage == -1 || sourcePage == drawPage_) {
        copyRectInPage(destination, source);
        return;
    }
    if (sourcePage < 0 || sourcePage > lastPage_)
        throw sys::ErrorCodeException(facadeBadPage);
    NazoRect d = destination;
    if (!clipCopy(d, source))
        return;
    copyRows(d, source, sourcePage, false);
}

void NazoImpl::copyRectInPage(const NazoRect& destination, NazoPoint source) {
    NazoRect d = destination;
    if (!clipCopy(d, source))
        return;
    // Moving down within a page needs the last row first: when rows 0 to 9 move to 1 to 10,
    // writing row 1 early would destroy the source of row 2. Clipping shifts both sides alike, so
    // the comparison still holds.
    copyRows(d, source, drawPage_, d.y > source.y);
}

// Copies between devices through host memory: the source's cached 16-bit plane is wrapped as a
// surface, moved to the target position and drawn like any other. The source must have its cache
// enabled, or cache16 throws. A negative page means the source's draw page. Clipping against the
// source comes first, so the surface covers just its visible pixels.
void NazoImpl::copyFromDevice(const NazoRect& destination, NazoImpl* source, NazoPoint sourcePoint,
                              std::int32_t sourcePage) {
    if (source == nullptr || source == this) {
        copyRect(destination, sourcePoint, sourcePage);
        return;
    }
    if (sourcePage < 0)
        sourcePage = source->drawPage_;
    if (sourcePage > source->lastPage_)
        throw sys::ErrorCodeException(facadeBadSourcePage);
    const NazoRect from = source->clipToVisible(
        {sourcePoint.x, sourcePoint.y, destination.width, destination.height});
    if (from.width <= 0 || from.height <= 0)
        return;
    const NazoRect to{destination.x + (from.x - sourcePoint.x),
                      destination.y + (from.y - sourcePoint.y), from.width, from.height};
    const NazoRect overlap = clipToVisible(to);
    if (overlap.width <= 0 || overlap.height <= 0)
        return;
    const std::uint8_t* pixels = source->cache16(sourcePage, from.x, from.y);
    auto surface = sys::createSurface(pixels, source->layout_.plane16Stride, from.width,
                                      from.height, sys::pixel::nm16Format,
                                      sys::geometry::Transform::translation(
                                          {static_cast<double>(to.x), static_cast<double>(to.y)}));
    if (!surface) {
        VX_LOG(sys::Logger::Error) << "no surface over the source device's cache";
        return;
    }
    drawSurface(to, *surface, 255);
}

bool NazoImpl::flush(bool sync, bool endOfFrame) {
    return raw().flush(sync, endOfFrame);
}

bool NazoImpl::isIdle() {
    return raw().isIdle();
}

std::int32_t NazoImpl::pageCount() const {
    // Called for its check alone: without a layer it throws.
    raw();
    return lastPage_ + 1;
}

void NazoImpl::setDrawPage(std::int32_t page) {
    NazoRaw& layer = raw();
    if (page < 0 || page > lastPage_)
        throw sys::ErrorCodeException(facadeBadPage);
    // drawPage_ changes after the layer has accepted the base, so an exception leaves the old page
    // in force.
    layer.setDrawBase(address16(page, 0, 0), address8(page, 0, 0));
    drawPage_ = page;
}

void NazoImpl::setDisplayPage(std::int32_t page, std::uint32_t flags) {
    NazoRaw& layer = raw();
    if (page < 0 || page > lastPage_)
        throw sys::ErrorCodeException(facadeBadPage);
    // Start and stride of the 16-bit plane, then the same for the 8-bit plane.
    displayStart_ = {page * layout_.pageSize + layout_.plane16Offset, layout_.plane16Stride,
                     page * layout_.pageSize + layout_.plane8Offset, layout_.plane8Stride};
    layer.setDisplayStart(displayStart_);
    displayPage_ = page;
    // Low flag bits equal to 1 leave out the flip wait; other values, 0 included, queue it behind
    // the new start.
    if ((flags & 3) != 1)
        layer.waitFlip();
}

std::uint32_t NazoImpl::readDeviceChecksum() {
    return raw().readChecksum(0);
}

// Compares the device's checksum of the displayed page with one computed from the cache, so it
// needs the cache enabled. The page is set three times, each with a flip wait, then flushed and
// given 70 ms before the device value is read. Both values are returned, whether or not they
// match.
bool NazoImpl::verifyDisplayedFrame(std::uint32_t& host, std::uint32_t& device) {
    if (cache_.empty())
        throw sys::ErrorCodeException(facadeBadPage);
    NazoRaw& layer = raw();
    setDisplayPage(displayPage_, 2);
    setDisplayPage(displayPage_, 0);
    setDisplayPage(displayPage_, 0);
    layer.flush(true, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
    const bool wide = layer.checksumIs24Bit();
    device = layer.readChecksum(wide ? 1 : 0);
    // The planes are gathered from the cache first: the last page's 8-bit plane wraps to the
    // start of the address space.
    const std::int64_t count = std::int64_t{visible_.width} * visible_.height;
    std::vector<std::uint8_t> plane16(static_cast<std::size_t>(2 * count));
    std::vector<std::uint8_t> plane8(static_cast<std::size_t>(count));
    const std::uint32_t first16 = address16(displayPage_, 0, 0);
    const std::uint32_t first8 = address8(displayPage_, 0, 0);
    // Addresses advance by pixel without regard to the strides, so this relies on rows that follow
    // one another without gaps, 2 * width and width bytes long.
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint32_t a16 = static_cast<std::uint32_t>(first16 + 2 * i) & facadeAddressMask;
        const std::uint32_t a8 = static_cast<std::uint32_t>(first8 + i) & facadeAddressMask;
        std::memcpy(&plane16[static_cast<std::size_t>(2 * i)], cache_.data() + a16, 2);
        plane8[static_cast<std::size_t>(i)] = cache_[a8];
    }
    const std::uint32_t sum =
        layer.frameChecksum(visible_.width, visible_.height, plane16.data(), 2 * visible_.width,
                            plane8.data(), visible_.width);
    // Both sides at the width the device computes, so a 16-bit device is not compared with
    // the host's 24-bit value.
    host = sum & (wide ? 0xFFFFFFu : 0xFFFFu);
    return host == device;
}

std::uint32_t NazoImpl::deviceKind() const {
    return raw().deviceKind();
}

bool NazoImpl::readRegisters(std::uint32_t address, std::uint8_t* buffer, std::size_t count) {
    return raw().readRegisters(address, buffer, count);
}

std::uint8_t NazoImpl::readRegister(std::uint32_t address) {
    return raw().readRegister(address);
}

// Goes straight to the layer: mode_, displayStart_ and blankingMode_ keep their values even if the
// registers written here affect them.
bool NazoImpl::writeRegisters(std::uint32_t address, const std::uint8_t* data, std::size_t count) {
    return raw().writeRegisters(address, data, count);
}

void NazoImpl::writeRegister(std::uint32_t address, std::uint8_t value) {
    raw().writeRegister(address, value);
}

} // namespace vx::nazo
