/*
 * Decides for each frame which source adapter codes it, while keeping the adapters that are not in
 * use ready to take over. Modes, geometry and channel go to every adapter a selector owns, and the
 * switching selector also derives from them two of the conditions for its choice. The choice
 * itself is made anew in each call of current(), from those conditions, the processor flags and
 * the source table as it then stands.
 */
#include "core/encoder/render/EncoderSelectors.h"

#include "core/pixel/format/PixelTypes.h"
#include "core/sys/cpu/CpuFeatures.h"

#include <cmath>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {

namespace encoder_selectors {
constexpr double kTolerance = 0.00001;

// The tests run from cheap to costly, and the transform is decomposed only once address and pitch
// have passed.
bool directlyReadable(const sys::Surface& source) {
    const sys::geometry::Transform& t = source.transform();
    // The first column the coder reads, as it rounds the translation.
    const double d = t.tx;
    // Both branches round up, but a value barely above a whole number stays on it: 2.5 gives 3,
    // 2.000001 gives 2, and -2.5 gives -2.
    const auto x = static_cast<std::int64_t>(d >= 0 ? std::trunc(d + 1 - kTolerance)
                                                    : std::trunc(d - kTolerance));
    const auto first = reinterpret_cast<std::uintptr_t>(source.data);
    // A pixel takes 4 bytes, so with aligned data the first column must be a multiple of 4. A
    // negative column wraps in the unsigned sum, which leaves the remainder by 16 correct.
    if ((first + static_cast<std::uintptr_t>(4 * x)) % 16 != 0)
        return false;
    // With the first address aligned, a pitch that is a multiple of 16 keeps the same column
    // aligned in every row.
    if (source.pitch % 16 != 0)
        return false;
    const sys::geometry::Transform::Decomposition parts = sys::geometry::Transform::decompose(t);
    if (parts.orientation != sys::geometry::Rotation::Rotate0)
        return false;
    const auto unscaled = [](double s) { return s > 1 - kTolerance && s < 1 + kTolerance; };
    if (!unscaled(parts.scaleX) || !unscaled(parts.scaleY))
        return false;
    const sys::FourCC format = source.format;
    // Every name of the XRGB type, and "XBGR" alone of the other 32-bit type's names.
    return sys::pixel::answersTo<sys::pixel::PixTypeXrgbBase>(format) ||
           format == sys::pixel::PixTypeXbgrBase::fourCCs[0];
}
} // namespace encoder_selectors

// Reads the table as it is now, so the answer can change between frames without any call to the
// selector.
bool isSingleAlignedSource(const SourceTable& table) {
    const auto& map = table.singleSourceMap;
    const auto* row = map.firstRow();
    const auto* cell = row->firstCell;
    if (cell->next != nullptr || row->next != nullptr || cell->width != table.layoutSize.width ||
        row->height != table.layoutSize.height)
        return false;
    // The source array has slots 0 to 254, so 255 must be turned away before it serves as an
    // index.
    if (cell->value == SourceTable::kNoSource)
        return false;
    const sys::Surface* source = table.sources[cell->value].get();
    return source != nullptr && encoder_selectors::directlyReadable(*source);
}

SingleAdapterSelector::SingleAdapterSelector(std::unique_ptr<SourceAdapter> adapter)
    : adapter_(std::move(adapter)) {
    // The member is tested because the parameter has already been moved from.
    if (!adapter_)
        throw std::invalid_argument("a selector needs a source adapter");
}

void SingleAdapterSelector::setMode(int mode) {
    adapter_->setMode(mode);
}

void SingleAdapterSelector::configure(const sys::geometry::RectL& contentRect, PixelSize frameSize,
                                      const FillParameters& fill) {
    adapter_->configure(contentRect, frameSize, fill);
}

void SingleAdapterSelector::selectChannel(int channel) {
    adapter_->selectChannel(channel);
}

SwitchingSelector::SwitchingSelector(const SourceTable& table,
                                     std::unique_ptr<SourceAdapter> single,
                                     std::unique_ptr<SourceAdapter> multi,
                                     std::function<void()> changeHook)
    : table_(table), single_(std::move(single)), multi_(std::move(multi)),
      changeHook_(std::move(changeHook)) {
    if (!single_ || !multi_)
        throw std::invalid_argument("a switching selector needs both source adapters");
}

// Has a side effect: a call that finds a different choice runs the hook. The hook runs before
// current_ is updated, and not on the first call, when there is no earlier choice to differ from.
SourceAdapter& SwitchingSelector::current() {
    const bool vectorUnits = sys::cpuHasSse2.load() != 0 || sys::cpuHasAvx2.load() != 0;
    // The cheap conditions come first, so the source table is examined only when all of them hold.
    SourceAdapter* choice =
        modeIsZero_ && uniformFill_ && vectorUnits && isSingleAlignedSource(table_) ? single_.get()
                                                                                    : multi_.get();
    if (current_ != nullptr && current_ != choice && changeHook_)
        changeHook_();
    current_ = choice;
    return *choice;
}

// Both adapters get the mode, since either may be chosen by the next call of current().
void SwitchingSelector::setMode(int mode) {
    modeIsZero_ = mode == 0;
    single_->setMode(mode);
    multi_->setMode(mode);
}

void SwitchingSelector::configure(const sys::geometry::RectL& contentRect, PixelSize frameSize,
                                  const FillParameters& fill) {
    single_->configure(contentRect, frameSize, fill);
    multi_->configure(contentRect, frameSize, fill);
    // Starts as true so that a frame without fill regions counts as uniform; the loop then never
    // reaches front().
    uniformFill_ = true;
    const std::vector<FillRegion> regions = computeFillRegions(contentRect, frameSize, fill);
    // Bands around the content have the value 0, so such a band together with a border of value 5
    // rules out the single-source adapter.
    for (const FillRegion& region : regions)
        if (region.value != regions.front().value) {
            uniformFill_ = false;
            break;
        }
}

void SwitchingSelector::selectChannel(int channel) {
    single_->selectChannel(channel);
    multi_->selectChannel(channel);
}

PreferFirstSelector::PreferFirstSelector(std::unique_ptr<SourceAdapter> first,
                                         std::unique_ptr<SwitchingSelector> inner)
    : first_(std::move(first)), inner_(std::move(inner)) {
    if (!first_ || !inner_)
        throw std::invalid_argument("a prefer-first selector needs its adapter and inner selector");
}

// The inner selector passes the value on to both of its adapters, so all three hold the same
// state.
void PreferFirstSelector::setMode(int mode) {
    first_->setMode(mode);
    inner_->setMode(mode);
}

void PreferFirstSelector::configure(const sys::geometry::RectL& contentRect, PixelSize frameSize,
                                    const FillParameters& fill) {
    first_->configure(contentRect, frameSize, fill);
    inner_->configure(contentRect, frameSize, fill);
}

void PreferFirstSelector::selectChannel(int channel) {
    first_->selectChannel(channel);
    inner_->selectChannel(channel);
}

} // namespace vx::nazo::vx3::encoder
