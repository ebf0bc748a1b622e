/*
 * Records under one lock what the engine tells a viewer and, with drawing on, rebuilds the canvas
 * from it. Placement, views and composition arrive first; each render then copies its damage,
 * draws from the stored views and composition, and may answer at once. Views and composition are
 * kept as pointers, so they must stay alive while frames are drawn. The free functions at the end
 * read cells and points out of the engine's maps for the tests.
 */
#include "core/dez/update/tests/UpdateTestDoubles.h"

#include "core/dez/update/CanvasMaps.h"

#include <algorithm>
#include <utility>

namespace vx::dez::update::test {

// Pixel (x, y) goes to column height - 1 - y, row x. In a picture 3 wide and 2 high, the top left
// pixel (0, 0) lands at (1, 0), the top right of a picture 2 wide and 3 high.
Picture Picture::rotated(std::int32_t code) const {
    if (code != 1)
        return *this;
    Picture turned(height, width);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            turned.at(height - 1 - y, x) = at(x, y);
    return turned;
}

bool RecordingViewer::setPlacement(const CanvasPlacement& placement) {
    std::lock_guard guard(lock_);
    placement_ = placement;
    calls_.push_back({"setPlacement"});
    return true;
}

bool RecordingViewer::addSurface(std::uint8_t id, const sys::Surface* view) {
    std::lock_guard guard(lock_);
    views_[id] = view;
    calls_.push_back({"addSurface", id});
    return true;
}

bool RecordingViewer::removeSurface(std::uint8_t id) {
    std::lock_guard guard(lock_);
    // After this, view() answers null for the id, and drawing leaves the areas the composition
    // still gives to it at 0.
    views_.erase(id);
    calls_.push_back({"removeSurface", id});
    return true;
}

bool RecordingViewer::setCanvasState(const sys::CompositionMap& composition) {
    std::lock_guard guard(lock_);
    // Only the address is kept, so a draw reads the map as it stands at that moment, not as it was
    // at this call.
    composition_ = &composition;
    calls_.push_back({"setCanvasState"});
    return true;
}

bool RecordingViewer::render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                             const FrameInfo& info) {
    {
        std::lock_guard guard(lock_);
        // The two addresses let a test check which objects the engine handed over; lastDamage_
        // below is a copy and stays valid when the engine changes its map.
        handedDamage_ = &damage;
        handedInfo_ = &info;
        calls_.push_back({"render", static_cast<std::int32_t>(frameNumber)});
        frameNumbers_.push_back(frameNumber);
        lastDamage_ = damage;
        for (const DamageArea& cell : cellsOf(damage))
            if (cell.value.kind != sys::DamageCell::Clean)
                changes_.push_back(cell);
        if (drawing)
            draw(damage);
    }
    // The lock is released before this point. Listeners run inside answer() and may call back into
    // this viewer, and lock_ is not recursive, so holding it would deadlock. A refused frame has
    // already been recorded and drawn.
    if (!acceptFrames)
        return false;
    if (answerAtOnce)
        answer(canvasViewer::Event::FrameDone, static_cast<std::int32_t>(frameNumber), 0);
    return true;
}

// Expects lock_ to be held by the caller. Damaged cells are read anew from the views, moved cells
// are copied within the canvas, and clean cells keep their pixels.
void RecordingViewer::draw(const sys::DamageMap& damage) {
    if (composition_ == nullptr)
        return;
    const sys::geometry::RectL area = damage.rect();
    if (canvas_.width != area.width || canvas_.height != area.height)
        canvas_ = Picture(area.width, area.height);
    // Moves read from this copy, because cells handled earlier in the loop may already have
    // overwritten their source. With dx 32, the pixel at x 40 comes from x 8 of the previous
    // frame.
    const Picture previous = canvas_;
    for (const DamageArea& cell : cellsOf(damage)) {
        const sys::geometry::RectL& r = cell.rect;
        if (cell.value.kind == sys::DamageCell::Moved) {
            for (std::int32_t y = r.y; y < r.y + r.height; ++y)
                for (std::int32_t x = r.x; x < r.x + r.width; ++x)
                    canvas_.at(x - area.x, y - area.y) =
                        previous.at(x - cell.value.dx - area.x, y - cell.value.dy - area.y);
            continue;
        }
        if (cell.value.kind != sys::DamageCell::Damaged)
            continue;
        auto at = composition_->begin();
        do {
            const sys::geometry::RectL part = sys::geometry::intersect(at.rect(), r);
            // In a do-while loop, continue goes to the condition, so at.next() still advances the
            // walk.
            if (sys::geometry::isEmpty(part))
                continue;
            const auto found = views_.find(at.cell->value);
            std::vector<std::uint32_t> row(static_cast<std::size_t>(part.width), 0);
            for (std::int32_t y = part.y; y < part.y + part.height; ++y) {
                // Cleared for every line, so that an area without a view comes out as 0 and no
                // pixels of the line before remain.
                std::fill(row.begin(), row.end(), 0u);
                if (found != views_.end())
                    found->second->readXrgb({static_cast<double>(part.x), static_cast<double>(y),
                                             static_cast<double>(part.width), 1.0},
                                            row.data());
                for (std::int32_t x = 0; x < part.width; ++x)
                    canvas_.at(part.x + x - area.x, y - area.y) = row[static_cast<std::size_t>(x)];
            }
        } while (at.next());
    }
}

bool RecordingViewer::signalIdle() {
    std::lock_guard guard(lock_);
    calls_.push_back({"signalIdle"});
    return true;
}

bool RecordingViewer::deliverMessage(const CanvasMessage& message) {
    std::lock_guard guard(lock_);
    calls_.push_back({"deliverMessage", message.values[0]});
    return true;
}

void RecordingViewer::answer(std::int32_t kind, std::int32_t frame, std::int32_t value) {
    notify(canvasViewer::Event{this, kind, frame, value});
}

std::vector<RecordingViewer::Call> RecordingViewer::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<std::string> RecordingViewer::callNames() const {
    std::vector<std::string> names;
    // Goes through calls(), which takes the lock and returns a copy; locking here as well would
    // lock the same mutex twice.
    for (const Call& call : calls())
        names.push_back(call.what);
    return names;
}

void RecordingViewer::clearCalls() {
    // Forgets only the calls: frame numbers, views, collected changes and the picture remain.
    std::lock_guard guard(lock_);
    calls_.clear();
}

std::vector<std::uint32_t> RecordingViewer::frameNumbers() const {
    std::lock_guard guard(lock_);
    return frameNumbers_;
}

std::int32_t RecordingViewer::lastFrameNumber() const {
    std::lock_guard guard(lock_);
    // Answers 0 before the first render, so a test that must tell this from a frame numbered 0 has
    // to ask renders().
    return frameNumbers_.empty() ? 0 : static_cast<std::int32_t>(frameNumbers_.back());
}

std::size_t RecordingViewer::renders() const {
    std::lock_guard guard(lock_);
    return frameNumbers_.size();
}

CanvasPlacement RecordingViewer::placement() const {
    std::lock_guard guard(lock_);
    return placement_;
}

const sys::Surface* RecordingViewer::view(std::uint8_t id) const {
    std::lock_guard guard(lock_);
    const auto found = views_.find(id);
    return found == views_.end() ? nullptr : found->second;
}

Picture RecordingViewer::devicePicture() const {
    std::lock_guard guard(lock_);
    // Turned when read, so the rotation of the latest placement applies even to a canvas drawn
    // before it.
    return canvas_.rotated(placement_.rotation);
}

sys::DamageMap RecordingViewer::lastDamage() const {
    std::lock_guard guard(lock_);
    return lastDamage_;
}

std::vector<DamageArea> RecordingViewer::takeChanges() {
    std::lock_guard guard(lock_);
    return std::exchange(changes_, {});
}

const sys::DamageMap* RecordingViewer::handedDamage() const {
    std::lock_guard guard(lock_);
    return handedDamage_;
}

const FrameInfo* RecordingViewer::handedInfo() const {
    std::lock_guard guard(lock_);
    return handedInfo_;
}

void EventLog::handle(const sys::EventTemplate<UpdateEngineEvent>::Source*,
                      const UpdateEngineEvent& event) {
    std::lock_guard guard(lock_);
    events_.push_back(event);
}

std::vector<UpdateEngineEvent> EventLog::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

void EventLog::clear() {
    std::lock_guard guard(lock_);
    events_.clear();
}

std::vector<DamageArea> cellsOf(const sys::DamageMap& map) {
    std::vector<DamageArea> cells;
    auto at = map.begin();
    do {
        // The walk can meet cells without any area, which cover no pixel and are left out.
        if (at.cell->width > 0 && at.row->height > 0)
            cells.push_back({at.rect(), at.cell->value});
    } while (at.next());
    return cells;
}

sys::DamageCell damageAt(const sys::DamageMap& map, std::int32_t x, std::int32_t y) {
    return map.locate(x, y).cell->value;
}

std::uint8_t surfaceAt(const sys::CompositionMap& map, std::int32_t x, std::int32_t y) {
    return map.locate(x, y).cell->value;
}

} // namespace vx::dez::update::test
