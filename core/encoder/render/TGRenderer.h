#pragma once
// Decides, frame by frame, which parts of a head's picture are coded, at which quality and by
// which tile-group encoder. It keeps the render history of the frame, derives a render plan from
// it for every frame and hands the regions to code, grouped by quality, to the source adapter
// its selector chooses.
//
// A region that changed must reach each of the adapter's N pages: without a healing handler it is
// coded again for every page; with one it is coded once and the following pages get the tile
// splitter's tile commands. A region left unchanged for three frames is coded once more at the
// heal quality the owner gives with every frame.
//
// Used by the head's device-window thread only. Exceptions of the maps, adapters, encoders and
// healing handler pass to the caller; one thrown during render leaves the history unaged, so the
// frame's regions are coded again with the next frame.

#include "core/encoder/blocks/TileSplitter.h"
#include "core/encoder/render/EncoderSelectors.h"
#include "core/encoder/render/SourceAdapters.h"
#include "core/encoder/render/TGMap.h"
#include "core/pixel/geometry/DamageCell.h"
#include "core/pixel/geometry/Transform.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

class Profile;

// Which source covers each part of the layout, placed at an offset before the frame's transform.
struct SourceLayout {
    sys::RectMap<std::uint8_t> map;
    std::int32_t x = 0;
    std::int32_t y = 0;
    PixelSize size;
};

class TGRenderer final : public sys::Logger::Logged {
public:
    // Builds the selector over the renderer's own source table; the hook it is given has the
    // whole frame coded again.
    using SelectorBuilder = std::function<std::unique_ptr<EncoderSelector>(
        const SourceTable& table, std::function<void()> changeHook)>;

    // `healing` may be null; `healFrames` is the head's page count.
    TGRenderer(std::shared_ptr<Profile> profile, const SelectorBuilder& buildSelector,
               std::unique_ptr<TileSplitter> healing, std::int32_t healFrames,
               std::unique_ptr<EmptyRenderPolicy> policy);
    ~TGRenderer() override;

    void configure(const sys::geometry::RectL& contentRect, PixelSize frameSize,
                   const FillParameters& fill);
    void setTransform(const sys::geometry::RectL& first, const sys::geometry::RectL& second,
                      std::int32_t orientation);
    void setSourceLayout(const SourceLayout& layout);
    // The slot takes a view of the source through the renderer's transform; a null source
    // empties it. Indices run from 0 to 254.
    void setSource(std::uint8_t index, const sys::Surface* source);
    void addDamage(const sys::DamageMap& damage, std::uint8_t healQuality,
                   std::uint8_t frameQuality);
    void render();
    // The last rendered frame never reached the screen (its frame was rolled back or refused):
    // the regions it coded are coded again with the next frame, at `quality` (a lower one than
    // they failed at, for a frame over the adapter's limits).
    void redoLastFrame(std::uint8_t quality);
    // The frame could not be coded as planned (its qualities outnumbered the table slots, or its
    // tiles did not fit the frame store): the next codes the whole frame at `quality`.
    void redoWholeFrame(std::uint8_t quality) { reset(quality); }
    // The area per quality of what the frame shows.
    std::map<std::uint8_t, std::int32_t> displayedQualityAreas() const;
    // The area per quality that the next render codes (healing handler or not).
    std::map<std::uint8_t, std::int32_t> plannedQualityAreas() const;
    void selectChannel(int channel);
    // The head's table slots: no frame plans more distinct qualities than that (0: no limit).
    void setQualitySlots(std::size_t slots) { qualitySlots_ = slots; }

    const SourceTable& sources() const { return table_; }

private:
    // The tests' view of its state.
    friend struct TGRendererTestAccess;

    void reset(std::uint8_t quality);
    const RenderPlan& plannedWithoutHealing() const;
    void paintLayout();
    void paintLayoutWithin(const sys::geometry::RectL& damage);

    SourceTable table_;
    std::unique_ptr<EncoderSelector> selector_;
    // What the last render coded, for redoLastFrame; emptied when the history is reset.
    std::vector<sys::geometry::RectL> lastCoded_;
    std::unique_ptr<TileSplitter> healing_;
    std::shared_ptr<Profile> profile_;
    TGMap history_;
    // The plan without healing handler of the history as it stands, while plannedValid_: the
    // device window asks for its qualities before every render, which then codes it.
    mutable RenderPlan planned_;
    mutable bool plannedValid_ = false;
    RenderGrid pendingGrid_;
    bool pending_ = false;
    // The quality a change of source adapter codes the whole frame at: the frame's.
    std::uint8_t switchQuality_ = 0;
    std::size_t qualitySlots_ = 0;
    sys::geometry::RectL contentRect_;
    PixelSize frameSize_;
    sys::geometry::Transform transform_;
};

} // namespace vx::nazo::vx3::encoder
