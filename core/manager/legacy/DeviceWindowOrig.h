#pragma once
// Keeps the screen of one first-generation device equal to the part of a canvas it shows: the
// device window strategy of that device. Each render folds the framework's damage map into the
// copy map, keeps both pages of a two-page device in step, redraws every changed area at full
// quality once it has been unchanged for three frames, paints the surroundings and the border of
// the viewer's border message, and takes the quality of every draw from its quality policy.
//
// Every strategy operation runs on the device window's dispatcher thread; a render holds the
// device lock from its second step to its end. onRenderControl runs on the thread that raises
// the device's render-control event and only raises the full-redraw flag.

#include "core/dez/update/window/DeviceWindowStrategy.h"
#include "core/manager/legacy/CopyMap.h"
#include "core/manager/legacy/Device.h"
#include "core/manager/legacy/DeviceDraw.h"
#include "core/manager/legacy/SurfaceFactory.h"
#include "core/manager/legacy/Vx2QualityPolicy.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>

namespace vx::nazo {

class DeviceWindowOrig : public dez::update::DeviceWindowStrategy,
                         public sys::EventTemplate<RenderControlEvent>::Handler,
                         public sys::instrumentation::Instrumented,
                         public virtual sys::Logger::Logged {
public:
    // Refinement ages: set on a change, one less per frame, refined at 1.
    static constexpr std::uint8_t ChangedAge = 4;

    // All but the policy, which the window takes over, outlive the window.
    DeviceWindowOrig(DeviceDrawAccess& access, RenderControlSource& renderControl,
                     SurfaceFactory& surfaceFactory, std::unique_ptr<Vx2QualityPolicy> policy,
                     const sys::Identity* parent, const sys::Clock& clock);
    ~DeviceWindowOrig() override;

    void start() override;
    void stop() override;
    void setCanvasState(const sys::CompositionMap& composition) override;
    void setPlacement(const dez::update::CanvasPlacement& placement) override;
    void addSurface(std::uint8_t id, const sys::Surface* surface) override;
    void removeSurface(std::uint8_t id) override;
    void render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                const dez::update::FrameInfo& frame) override;
    void deliverMessage(const dez::update::CanvasMessage& message) override;

    void handle(const sys::EventTemplate<RenderControlEvent>::Source* source,
                const RenderControlEvent& event) override;

    bool doubleBuffered() const { return doubleBuffered_.get() != 0; }
    std::int32_t minimumQuality() const { return static_cast<std::int32_t>(minQuality_.get()); }

private:
    // The tests' view of its state.
    friend struct DeviceWindowOrigTestAccess;

    struct Slot {
        const sys::Surface* surface = nullptr;
        std::unique_ptr<sys::Surface> transformed;
        bool isRgb = false;
    };

    void emit(std::int32_t kind, std::int32_t frameNumber, std::int32_t value);
    void checkPaging();
    void updateQuality(const sys::DamageMap& damage);
    void prepareFrame(const sys::DamageMap& damage);
    void recordChanges();
    void refine();
    void mainPass();
    void markRefined(std::int32_t value);
    void ageRefinement();
    void presentFrame();
    void drawArea(const sys::geometry::RectL& rect, std::uint8_t id, std::int32_t floor);
    void paintSurroundings();
    DeviceDraw& device();

    sys::geometry::RectL canvasRect_;
    sys::geometry::RectL deviceRect_;
    std::uint32_t rotation_ = 0;
    sys::CompositionMap canvasState_;
    DeviceDrawAccess& access_;
    std::optional<LockedDevice> held_;
    DeviceDraw* device_ = nullptr;
    RenderControlSource& renderControl_;
    std::unique_ptr<sys::EventTemplate<RenderControlEvent>::Listen> subscription_;
    std::array<std::int32_t, 9> border_{};
    DrawPoint originShift_;
    CopyMap copyMap_;
    sys::CompositionMap refinement_;
    std::atomic<bool> fullRedraw_{true};
    bool surfacesChanged_ = false;
    std::array<Slot, 255> slots_;
    sys::geometry::Transform windowTransform_;
    SurfaceFactory& surfaceFactory_;
    const sys::Clock& clock_;
    sys::instrumentation::Counter32 doubleBuffered_;
    sys::instrumentation::Counter32 minQuality_;
    sys::instrumentation::Counter32 maxQuality_;
    std::int32_t frameMinimum_ = 255;
    std::int32_t frameMaximum_ = 16;
    std::unique_ptr<Vx2QualityPolicy> policy_;
};

} // namespace vx::nazo
