/*
 * Draws a canvas composed of surfaces onto a device, redrawing what changed and bringing it to
 * full quality some frames later. Placement, composition and surfaces are set beforehand; render
 * then turns the damage map into a copy map of window cells and a refinement map of ages. Areas
 * whose age has reached 1 are drawn at the highest quality, the rest at the quality the policy
 * allows, and the page is turned at the end. The device lock is held from prepareFrame until
 * render has finished drawing. A flag set by placement changes, border messages, refresh events or
 * failed frames makes the next frame a full redraw.
 */
#include "core/manager/legacy/DeviceWindowOrig.h"

#include "core/pixel/format/FormatCodes.h"
#include "core/pixel/geometry/Geometry.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace vx::nazo {

using sys::geometry::intersect;
using sys::geometry::isEmpty;
using sys::geometry::RectL;

namespace device_window_detail {

// Visits at least one cell, so the map must have one. The callback may paint other maps but not
// the one being walked, as that could change the cells under the iterator.
template <class Map, class F> void eachCell(Map& map, F&& f) {
    auto at = map.begin();
    do {
        f(at.rect(), at.cell->value);
    } while (at.next());
}

} // namespace device_window_detail

using namespace device_window_detail;

DeviceWindowOrig::DeviceWindowOrig(DeviceDrawAccess& access, RenderControlSource& renderControl,
                                   SurfaceFactory& surfaceFactory,
                                   std::unique_ptr<Vx2QualityPolicy> policy,
                                   const sys::Identity* parent, const sys::Clock& clock)
    : Identity("DeviceWindow", parent), Logged("DeviceWindow"), access_(access),
      renderControl_(renderControl), copyMap_({}, {CopyCell::Damaged, 0, 0}),
      windowTransform_(sys::geometry::Transform::identity()), surfaceFactory_(surfaceFactory),
      clock_(clock), doubleBuffered_(this, "DoubleBuffered", 0),
      minQuality_(this, "MinimumQuality", 0), maxQuality_(this, "MaximumQuality", 0),
      policy_(std::move(policy)) {
    refinement_.reset({}, ChangedAge);
}

// Unsubscribes first, so that no refresh event reaches a window that is being taken apart.
DeviceWindowOrig::~DeviceWindowOrig() {
    subscription_.reset();
    held_.reset();
}

// Valid only between prepareFrame and the end of drawing in render; outside that span device_ is
// null.
DeviceDraw& DeviceWindowOrig::device() {
    return *device_;
}

void DeviceWindowOrig::emit(std::int32_t kind, std::int32_t frameNumber, std::int32_t value) {
    dez::update::canvasViewer::Event event;
    event.kind = kind;
    event.frameNumber = frameNumber;
    event.value = value;
    notify(event);
}

void DeviceWindowOrig::start() {
    // Drops the old subscription before making the new one, so a second start never listens twice.
    subscription_.reset();
    subscription_ =
        std::make_unique<sys::EventTemplate<RenderControlEvent>::Listen>(this, &renderControl_);
    checkPaging();
}

void DeviceWindowOrig::stop() {
    subscription_.reset();
    held_.reset();
    device_ = nullptr;
}

void DeviceWindowOrig::checkPaging() {
    const LockedDevice locked = access_.lockDevice();
    DeviceDraw& draw = locked.device();
    if (draw.getPageCount() > 1) {
        doubleBuffered_ = 1;
        // Drawing goes to the page that is not shown: with page 0 on screen it selects 1,
        // otherwise 0.
        draw.selectDrawPage(draw.getShownPage() == 0 ? 1 : 0);
        VX_LOG(sys::Logger::Debug) << "double buffered, drawing page " << draw.getDrawPage();
    } else {
        doubleBuffered_ = 0;
        draw.showPage(draw.getDrawPage(), 1);
        VX_LOG(sys::Logger::Warn) << "a single page: drawing shows at once";
    }
}

// The cell values are surface ids, which refine and mainPass use as indexes into slots_.
void DeviceWindowOrig::setCanvasState(const sys::CompositionMap& composition) {
    canvasState_.assign(composition);
}

void DeviceWindowOrig::setPlacement(const dez::update::CanvasPlacement& placement) {
    const RectL canvas{placement.canvasX, placement.canvasY, placement.canvasWidth,
                       placement.canvasHeight};
    const RectL onDevice{placement.deviceX, placement.deviceY, placement.deviceWidth,
                         placement.deviceHeight};
    // An empty canvas or device rectangle is ignored and the last usable placement stays in force.
    if (isEmpty(canvas) || isEmpty(onDevice))
        return;
    if (isEmpty(canvasRect_) || isEmpty(deviceRect_))
        fullRedraw_ = true;
    // The shift adds up over all placements since the last presented frame. Moving x from 100 to
    // 130 and then 150 gives 50, from which prepareFrame gets back 150 - 50 = 100, the origin of
    // the picture already on the device.
    originShift_.x += canvas.x - canvasRect_.x;
    originShift_.y += canvas.y - canvasRect_.y;
    const bool resized = canvas.width != canvasRect_.width || canvas.height != canvasRect_.height ||
                         static_cast<std::uint32_t>(placement.rotation) != rotation_;
    const bool moved = !(onDevice == deviceRect_);
    canvasRect_ = canvas;
    deviceRect_ = onDevice;
    rotation_ = static_cast<std::uint32_t>(placement.rotation);
    // A change of origin alone does not force a full redraw; the shift handles it.
    if (resized)
        fullRedraw_ = true;
    if (moved) {
        checkPaging();
        fullRedraw_ = true;
    }
    windowTransform_ = sys::geometry::Transform::fitRect(
        {0, 0, static_cast<double>(canvas.width), static_cast<double>(canvas.height)},
        {static_cast<double>(onDevice.x), static_cast<double>(onDevice.y),
         static_cast<double>(onDevice.width), static_cast<double>(onDevice.height)},
        static_cast<sys::geometry::Rotation>(rotation_));
    // The transformed surfaces were made with the old origin and transform, so prepareFrame must
    // create them again before drawing.
    surfacesChanged_ = true;
    VX_LOG(sys::Logger::Debug) << "canvas " << canvasRect_ << " on device " << deviceRect_
                               << " rotation " << rotation_;
}

void DeviceWindowOrig::addSurface(std::uint8_t id, const sys::Surface* surface) {
    if (id >= slots_.size() || !surface) {
        VX_LOG(sys::Logger::Warn) << "surface " << static_cast<int>(id) << " refused";
        return;
    }
    Slot& slot = slots_[id];
    // The slot keeps the caller's pointer and prepareFrame uses it again after a placement change,
    // so the surface must live until removeSurface.
    slot.surface = surface;
    // Moves the canvas origin to 0,0 before the window transform applies. With the canvas at
    // 100,50 the point 120,60 becomes 20,10 in the window.
    const sys::geometry::Transform toDevice = sys::geometry::Transform::compose(
        windowTransform_,
        sys::geometry::Transform::translation(
            {-static_cast<double>(canvasRect_.x), -static_cast<double>(canvasRect_.y)}));
    slot.transformed = surfaceFactory_.create(toDevice, *surface);
    slot.isRgb = sys::pixel::isRgb8Format(surface->frameBuffer().format);
}

void DeviceWindowOrig::removeSurface(std::uint8_t id) {
    if (id >= slots_.size())
        return;
    slots_[id].surface = nullptr;
    slots_[id].transformed.reset();
}

void DeviceWindowOrig::deliverMessage(const dez::update::CanvasMessage& message) {
    std::copy(std::begin(message.values), std::end(message.values), border_.begin());
    // The border is painted only by paintSurroundings, which runs only in a full redraw.
    fullRedraw_ = true;
}

void DeviceWindowOrig::handle(const sys::EventTemplate<RenderControlEvent>::Source*,
                              const RenderControlEvent& event) {
    if (event.kind != RenderControlEvent::Refresh)
        return;
    // Nothing is drawn here; the flag waits for the next render, which the event asks for.
    fullRedraw_ = true;
    emit(dez::update::canvasViewer::Event::WantsFrame, 0, -1);
}

void DeviceWindowOrig::render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                              const dez::update::FrameInfo&) {
    const auto frame = static_cast<std::int32_t>(frameNumber);
    if (canvasState_.width() < 1 || canvasState_.height() < 1 || damage.width() < 1 ||
        damage.height() < 1) {
        // An empty canvas or damage map still reports the frame as done, with -1 in place of a
        // duration.
        emit(dez::update::canvasViewer::Event::FrameDone, frame, -1);
        emit(dez::update::canvasViewer::Event::Informational, frame, -1);
        return;
    }
    const std::int64_t started = clock_.now();
    try {
        updateQuality(damage);
        // The order matters: recordChanges reads the copy map before refine alters it, and
        // ageRefinement comes after the last markRefined because that looks for cells of age 1.
        prepareFrame(damage);
        recordChanges();
        refine();
        mainPass();
        // refine left these cells Clean to keep them out of the main pass. They are marked Damaged
        // again so that the page bookkeeping in presentFrame counts them as changed.
        markRefined(CopyCell::Damaged);
        ageRefinement();
        presentFrame();
        policy_->endFrame();
    } catch (...) {
        VX_LOG(sys::Logger::Error)
            << "frame " << frameNumber << " failed: " << sys::describeCurrentException();
        // A failed frame may have left the maps and the page half done, so the next one starts
        // from nothing.
        fullRedraw_ = true;
    }
    // The device is released before the events go out, so listeners do not run under this pass's
    // lock.
    held_.reset();
    device_ = nullptr;
    const auto elapsed =
        static_cast<std::int32_t>(clock_.ticksToMilliseconds(clock_.now() - started));
    emit(dez::update::canvasViewer::Event::FrameDone, frame, elapsed);
    emit(dez::update::canvasViewer::Event::Informational, frame, -1);
}

void DeviceWindowOrig::updateQuality(const sys::DamageMap& damage) {
    {
        const LockedDevice locked = access_.lockDevice();
        policy_->setTextContent(locked.device().getDrawFlag());
    }
    const sys::DamageMap::Cell* first = damage.firstRow()->firstCell;
    // A damage map of one Clean cell means nothing changed. Ages above 1 drop to 1, so refine
    // draws those areas in this very frame; age 0 means already refined and stays. A pending full
    // redraw resets the ages afterwards.
    if (!damage.firstRow()->next && !first->next && first->value.kind == CopyCell::Clean) {
        VX_LOG(sys::Logger::Verbose) << "idle frame: everything pending is refined";
        auto at = refinement_.begin();
        do {
            if (at.cell->value > 1)
                at.cell->value = 1;
        } while (at.next());
    }
    policy_->beginFrame(damage);
}

void DeviceWindowOrig::prepareFrame(const sys::DamageMap& damage) {
    // The extremes start reversed so that the first drawArea sets both. A frame that draws nothing
    // reports 255 and 16.
    frameMinimum_ = 255;
    frameMaximum_ = 16;
    if (surfacesChanged_) {
        surfacesChanged_ = false;
        for (std::size_t id = 0; id < slots_.size(); ++id)
            if (slots_[id].surface)
                addSurface(static_cast<std::uint8_t>(id), slots_[id].surface);
    }
    held_.emplace(access_.lockDevice());
    device_ = &held_->device();
    // Reads and clears the flag in one step, so a refresh that arrives during this frame is kept
    // for the next one.
    if (!fullRedraw_.exchange(false)) {
        const RectL previous{canvasRect_.x - originShift_.x, canvasRect_.y - originShift_.y,
                             canvasRect_.width, canvasRect_.height};
        // Damage comes in canvas coordinates and is first applied against the rectangle of the
        // last presented frame. With an old origin of 100, damage at 120 lands at 20. Only then
        // does the map shift to the new origin.
        copyMap_.applyDamage(damage, previous, {-previous.x, -previous.y});
        copyMap_.shiftOrigin(originShift_);
        const auto scale = sys::geometry::Transform::decompose(windowTransform_);
        // The tolerance absorbs rounding only: 1920 pixels stretched to 1921 give a scale of about
        // 1.0005 and already count as scaled.
        if (std::fabs(scale.scaleX - 1) >= 1e-5 || std::fabs(scale.scaleY - 1) >= 1e-5) {
            // A scaled picture cannot be copied on the device.
            auto at = copyMap_.map().begin();
            do {
                CopyCell& v = at.cell->value;
                if (v.kind == CopyCell::Moved && (v.dx != 0 || v.dy != 0))
                    v.kind = CopyCell::Damaged;
            } while (at.next());
            copyMap_.map().merge();
        }
    } else {
        VX_LOG(sys::Logger::Debug) << "full redraw";
        // Everything is redrawn, so this frame's damage is not needed, and the ages restart for
        // the whole canvas.
        copyMap_.resetDamaged(canvasRect_.width, canvasRect_.height);
        refinement_.reset({0, 0, canvasRect_.width, canvasRect_.height}, ChangedAge);
        paintSurroundings();
    }
}

void DeviceWindowOrig::recordChanges() {
    eachCell(copyMap_.map(), [&](const RectL& rect, const CopyCell& v) {
        // A Moved cell with no offset still shows the same content in the same place, so its age
        // is left alone.
        if (v.kind == CopyCell::Damaged || (v.kind == CopyCell::Moved && (v.dx != 0 || v.dy != 0)))
            refinement_.paint(rect, ChangedAge);
    });
}

void DeviceWindowOrig::markRefined(std::int32_t value) {
    const RectL bounds = copyMap_.map().rect();
    eachCell(refinement_, [&](const RectL& rect, std::uint8_t age) {
        // Age 1 marks the frame in which an area is refined. The value painted over it decides
        // whether the next pass draws it.
        if (age == 1)
            copyMap_.map().paint(intersect(rect, bounds), {value, 0, 0});
    });
    copyMap_.map().merge();
}

void DeviceWindowOrig::refine() {
    markRefined(CopyCell::Damaged);
    eachCell(canvasState_, [&](const RectL& cell, std::uint8_t id) {
        if (id >= slots_.size() || !slots_[id].transformed)
            return;
        const RectL part = intersect(cell, canvasRect_);
        if (isEmpty(part))
            return;
        eachCell(refinement_, [&](const RectL& rect, std::uint8_t age) {
            if (age != 1)
                return;
            // Refinement cells are relative to the window and composition cells to the canvas, so
            // the origin is added before intersecting: with the canvas at x 100, a cell at 20 is
            // compared at 120.
            const RectL hit = intersect(
                part, {rect.x + canvasRect_.x, rect.y + canvasRect_.y, rect.width, rect.height});
            if (!isEmpty(hit))
                drawArea(hit, id, 255);
        });
    });
    markRefined(CopyCell::Clean);
}

void DeviceWindowOrig::mainPass() {
    eachCell(canvasState_, [&](const RectL& cell, std::uint8_t id) {
        // The floor of 16 lifts a policy quality of 10 to 16 and leaves 80 as it is, whereas
        // refine's floor of 255 raises both to 255.
        if (id < slots_.size() && slots_[id].transformed)
            drawArea(cell, id, 16);
    });
}

void DeviceWindowOrig::ageRefinement() {
    auto at = refinement_.begin();
    do {
        // An area given age 3 ends its first frame at 2 and its second at 1, is refined in the
        // third and rests at 0 until it changes again.
        if (at.cell->value > 0)
            --at.cell->value;
    } while (at.next());
    refinement_.merge();
}

// Takes canvas coordinates and clips them to the visible part. The slot must hold a transformed
// surface, which both callers check.
void DeviceWindowOrig::drawArea(const RectL& rect, std::uint8_t id, std::int32_t floor) {
    const RectL part = intersect(rect, canvasRect_);
    if (isEmpty(part))
        return;
    const RectL inWindow{part.x - canvasRect_.x, part.y - canvasRect_.y, part.width, part.height};
    const Slot& slot = slots_[id];
    const std::int32_t quality = std::max(policy_->qualityFor(slot.isRgb), floor);
    frameMinimum_ = std::min(frameMinimum_, quality);
    frameMaximum_ = std::max(frameMaximum_, quality);
    if (doubleBuffered())
        copyMap_.drawDoubleBuffered(device(), windowTransform_, inWindow, *slot.transformed,
                                    static_cast<std::uint32_t>(quality));
    else
        copyMap_.drawSingleBuffered(device(), windowTransform_, inWindow, *slot.transformed,
                                    static_cast<std::uint32_t>(quality));
}

void DeviceWindowOrig::presentFrame() {
    minQuality_ = static_cast<std::uint32_t>(frameMinimum_);
    maxQuality_ = static_cast<std::uint32_t>(frameMaximum_);
    DeviceDraw& draw = device();
    if (doubleBuffered()) {
        // The finished drawing is flushed before its page is shown.
        draw.syncDrawing(false, true);
        const std::int32_t page = draw.getDrawPage();
        draw.showPage(page, 1);
        // Pages 0 and 1 take turns, whatever the page count: after showing 1, drawing moves to 0.
        draw.selectDrawPage(page == 0 ? 1 : 0);
        copyMap_.advancePage();
    } else {
        copyMap_.resetUnchanged();
    }
    draw.syncDrawing(false, true);
    // Cleared only once the frame is presented; a frame that throws keeps its shift.
    originShift_ = {0, 0};
}

void DeviceWindowOrig::paintSurroundings() {
    DeviceDraw& draw = device();
    const RectL screen = draw.getScreenSize();
    const std::int32_t W = screen.width;
    const std::int32_t H = screen.height;
    const auto [x, y, w, h] = deviceRect_;
    const std::int32_t entryPage = draw.getDrawPage();
    auto fill = [&](const RectL& r, std::uint32_t colour) {
        if (!isEmpty(r))
            draw.fillRect(r, colour);
    };
    const auto colourOf = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
    // Every page gets the surroundings, or they would differ from one page turn to the next. The
    // page selected on entry is restored at the end, since the frame's picture goes there.
    for (std::int32_t page = 0; page < draw.getPageCount(); ++page) {
        draw.selectDrawPage(page);
        // Four strips around the picture. On a 1920 by 1080 screen with the picture at 100,50
        // sized 1600 by 900, the left is 100 wide, the top 50 high, the bottom 130 high from 950
        // and the right 220 wide from 1700.
        fill({0, 0, x, H}, 0);
        fill({0, 0, W, y}, 0);
        fill({0, y + h, W, H - h - y}, 0);
        fill({x + w, 0, W - w - x, H}, 0);
        // The bands are measured from the screen edges, not from the picture, and cover the strips
        // painted before: a width of 60 on 1920 fills 0 to 60 and 1860 to 1920.
        const std::int32_t bandWidth = border_[1];
        const std::int32_t bandHeight = border_[2];
        if (bandWidth != 0) {
            fill({0, 0, bandWidth, H}, colourOf(border_[0]));
            fill({W - bandWidth, 0, bandWidth, H}, colourOf(border_[0]));
        }
        if (bandHeight != 0) {
            fill({0, 0, W, bandHeight}, colourOf(border_[0]));
            fill({0, H - bandHeight, W, bandHeight}, colourOf(border_[0]));
        }
        const std::int32_t t = border_[7];
        if (t != 0) {
            const auto [ox, oy, ow, oh] =
                std::array<std::int32_t, 4>{border_[3], border_[4], border_[5], border_[6]};
            // The outline lies inside its rectangle: with top 40, height 500 and thickness 4 the
            // lower edge covers 536 to 540.
            fill({ox, oy, ow, t}, colourOf(border_[8]));
            fill({ox, oy + oh - t, ow, t}, colourOf(border_[8]));
            fill({ox, oy, t, oh}, colourOf(border_[8]));
            fill({ox + ow - t, oy, t, oh}, colourOf(border_[8]));
        }
    }
    draw.selectDrawPage(entryPage);
    VX_LOG(sys::Logger::Debug) << "surroundings of " << deviceRect_ << " on a screen of " << W
                               << " x " << H << " painted";
}

} // namespace vx::nazo
