#pragma once
// The adapter's own drawing of one head, run by the update framework's device window on its
// dispatcher thread (every strategy slot is called there, one at a time). Per frame it asks the
// head's quality policy for a quality, lets the tile renderer code the damaged area of the canvas
// surfaces, frames it through the head's video stream strategy and answers the framework with
// canvas-viewer events: done (with the encoding time), completed by the adapter, aborted,
// skipped. A frame the adapter could not take (over its limits) is answered as aborted and its
// regions are coded again, at a lower quality, with the next frame, so nothing shown is lost.
//
// The frame-complete handler runs on the stream strategy's thread and the render-control handler
// on its raiser's; the quality lock serialises every quality-policy call, the frame lock the two
// frame sets and the done/completed events they decide. The two are never held together.

#include "core/device/device/VideoDetector.h"
#include "core/device/topology/Head.h"
#include "core/device/window/RenderControlEvent.h"
#include "core/dez/update/window/DeviceWindowStrategy.h"
#include "core/encoder/quality/QualityTypes.h"
#include "core/encoder/render/TGRenderer.h"
#include "core/encoder/stream/VideoStreamStrategy.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>

namespace vx::nazo::vx3::device {

class DeviceWindow final : public dez::update::DeviceWindowStrategy,
                           public virtual sys::Logger::Logged,
                           public sys::EventTemplate<RenderControlEvent>::Handler,
                           public sys::EventTemplate<encoder::FrameCompleteEvent>::Handler {
public:
    using Event = dez::update::canvasViewer::Event;
    static constexpr std::size_t SurfaceSlots = 255;

    using RenderControlSource = sys::EventTemplate<RenderControlEvent>::Source;

    // The owner keeps the head, and whatever the stream strategy writes into, alive as long as
    // the window (the device; null when the caller's objects outlive the window otherwise): a
    // dispatcher given up on as stuck goes on drawing once its call returns, after its device
    // window and the device's control have gone. The render-control source is shared for the
    // same reason. The other four are owned. The renderer writes through the stream strategy's
    // block writer, so it is released first.
    DeviceWindow(std::shared_ptr<const void> owner, Head& head,
                 std::shared_ptr<RenderControlSource> renderControlSource,
                 std::unique_ptr<encoder::IQualityPolicy> qualityPolicy,
                 std::unique_ptr<encoder::VideoStreamStrategy> streamStrategy,
                 std::unique_ptr<encoder::TGRenderer> renderer,
                 std::unique_ptr<IVideoDetector> videoDetector);
    ~DeviceWindow() override;

    void start() override;
    void stop() override;
    void setCanvasState(const sys::CompositionMap& composition) override;
    void setPlacement(const dez::update::CanvasPlacement& placement) override;
    // Surface id 255 names no surface: it is logged and ignored.
    void addSurface(std::uint8_t id, const sys::Surface* surface) override;
    void removeSurface(std::uint8_t id) override;
    void render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                const dez::update::FrameInfo& frame) override;
    void deliverMessage(const dez::update::CanvasMessage& message) override;

    void handle(const sys::EventTemplate<RenderControlEvent>::Source* source,
                const RenderControlEvent& event) override;
    void handle(const sys::EventTemplate<encoder::FrameCompleteEvent>::Source* source,
                const encoder::FrameCompleteEvent& event) override;

private:
    struct Encoded;
    void encode(std::uint32_t frameNumber, const sys::DamageMap& damage,
                const dez::update::FrameInfo& frame, Encoded& encoded);
    void reconfigure();
    std::int32_t averageQuality() const;
    void frameDone(std::uint32_t frameNumber, std::int64_t elapsedMs);
    void send(std::int32_t kind, std::uint32_t frameNumber, std::int32_t value);

    // First, so that it goes last.
    const std::shared_ptr<const void> owner_;
    bool rendererDirty_ = true;
    bool surfacesDirty_ = false;
    Head& head_;
    std::unique_ptr<encoder::VideoStreamStrategy> streamStrategy_;
    std::unique_ptr<sys::EventTemplate<encoder::FrameCompleteEvent>::Listen> frameCompleteListen_;
    dez::update::CanvasPlacement placement_;
    bool canvasEmpty_ = true;
    const std::shared_ptr<RenderControlSource> renderControlSource_;
    std::unique_ptr<sys::EventTemplate<RenderControlEvent>::Listen> renderControlListen_;
    std::array<const sys::Surface*, SurfaceSlots> surfaces_{};
    sys::CriticalSection qualityLock_;
    std::unique_ptr<encoder::IQualityPolicy> qualityPolicy_;
    std::unique_ptr<encoder::TGRenderer> renderer_;
    dez::update::CanvasMessage message_;
    encoder::StreamFrameSize modeSize_;
    std::unique_ptr<IVideoDetector> videoDetector_;
    std::set<std::uint32_t> renderedFrames_;
    std::set<std::uint32_t> completedEarly_;
    sys::CriticalSection frameLock_;
};

} // namespace vx::nazo::vx3::device
