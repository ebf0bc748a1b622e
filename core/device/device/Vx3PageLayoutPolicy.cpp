/*
 * Chooses between two page layouts computed at construction: an equal share for each head, or the
 * whole memory for one. An output's timings are weighed against both page sizes to find the better
 * one. A query for a head's layout goes by the monitors present, while a new assignment goes by
 * the heads in use and raises an event for each driven head whose layout differs. The new layout
 * travels in that event; the policy itself sets nothing on the head.
 */
#include "core/device/device/Vx3PageLayoutPolicy.h"

namespace vx::nazo::vx3::device {

namespace {
constexpr std::uint32_t pagesPerHead = 3;
} // namespace

PageLayoutParameters sharedPageLayout(const DeviceConfig& config) {
    // No head asks for a layout then, and there is nothing to divide the memory by.
    if (config.headCount == 0)
        return PageLayoutParameters(0, 0, 0, 0);
    return PageLayoutParameters(config.headCount, pagesPerHead, config.memorySize, 0, 0);
}

PageLayoutParameters singlePageLayout(const DeviceConfig& config) {
    return PageLayoutParameters(1, pagesPerHead, config.memorySize, 0, 0);
}

// The Logged base is initialised before the members, so it reads name before name_ takes it over.
// Both layouts are fixed here from the configuration as it stands.
Pexa4kPageLayoutPolicy::Pexa4kPageLayoutPolicy(std::string name, const HeadList& heads,
                                               const OutputList& outputs,
                                               const DeviceConfig& config,
                                               RaiseMonitorChanged raiseMonitorChanged)
    : Logged("Pexa4kPageLayoutPolicy", name), name_(std::move(name)), heads_(heads),
      outputs_(outputs), config_(config), raiseMonitorChanged_(std::move(raiseMonitorChanged)),
      shared_(sharedPageLayout(config_)), single_(singlePageLayout(config_)) {}

PageLayoutParameters Pexa4kPageLayoutPolicy::bestLayoutFor(Output& output) const {
    const OutputTimings offered = output.getVideoTimings();
    for (const auto* list : {&offered.timings, &offered.extraTimings})
        for (const sys::VideoTiming& timing : *list) {
            // Widening the first factor makes the whole product 64-bit. A 3840 x 2160 timing needs
            // 24,883,200 bytes: with shared pages of 16,000,000 bytes and single pages of
            // 32,000,000, it selects the single layout. A timing too large even for a single page
            // is passed over and the search goes on.
            const std::uint64_t size =
                std::uint64_t{timing.horizontal.active} * timing.vertical.active * BytesPerPixel;
            if (size > shared_.pageSize && size <= single_.pageSize)
                return single_;
        }
    return shared_;
}

PageLayoutParameters Pexa4kPageLayoutPolicy::headLayout(std::uint32_t head) {
    // Only head 0 can be given the whole memory here, and only while exactly one monitor is
    // present.
    if (head != 0 || presentMonitorCount(outputs_) != 1)
        return shared_;
    for (const auto& output : outputs_)
        if (output && output->isMonitorPresent())
            return bestLayoutFor(*output).equals(single_) ? single_ : shared_;
    return shared_;
}

void Pexa4kPageLayoutPolicy::assignmentChanged(const OutputAssignment& assignment) {
    const bool alone = assignment.headsInUse() == 1;
    for (const auto& head : heads_) {
        const std::uint8_t outputId = assignment.outputOf(static_cast<std::uint8_t>(head->id()));
        Output* output = findOutput(outputs_, outputId);
        // A head without an output keeps the layout it has, and no event is raised for it.
        if (outputId == OutputAssignment::None || output == nullptr)
            continue;
        const PageLayoutParameters layout = alone ? bestLayoutFor(*output) : shared_;
        // Comparing with the head's current layout keeps a repeated assignment from raising an
        // event for a head that already has the right pages.
        if (head->layout().equals(layout))
            continue;
        // With one configured head both layouts are built from the same values, so a change then
        // counts as shared and sets reset.
        const bool isShared = layout.equals(shared_);
        MonitorChangedEvent event;
        event.kind = MonitorChangedKind::LayoutChanged;
        event.id = NazoId(name_, static_cast<std::int32_t>(head->id()));
        event.layout = layout;
        event.reset = isShared;
        raiseMonitorChanged_(event);
        VX_LOG(sys::Logger::Info) << "head " << head->id() << " gets " << layout.pageCount
                                  << " pages of " << layout.pageSize << " bytes"
                                  << (isShared ? " (shared layout)" : " (single layout)");
    }
}

std::unique_ptr<Vx3PageLayoutPolicy>
Vx3PageLayoutPolicyFactory::create(const std::string& name, const HeadList& heads,
                                   const OutputList& outputs, const DeviceConfig& config,
                                   RaiseMonitorChanged raiseMonitorChanged) {
    // 3840 x 2160 is 8,294,400 pixels, one above the limit, so the strict comparison admits it. A
    // Pexa adapter at or below the limit gets the generic policy, which raises no events.
    if (family_ == ChipFamily::Pexa && config.maxPixels > Pexa4kPixels)
        return std::make_unique<Pexa4kPageLayoutPolicy>(name, heads, outputs, config,
                                                        std::move(raiseMonitorChanged));
    if (family_ == ChipFamily::Korren)
        return std::make_unique<KorrenPageLayoutPolicy>();
    return std::make_unique<Vx3GenericPageLayoutPolicy>(config);
}

} // namespace vx::nazo::vx3::device
