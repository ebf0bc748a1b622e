#pragma once
// One virtual display of the core: towards the host a virtual display, towards the frame update
// framework a configurable source with its half of a connection. The source is the controller of
// its engine thread: every operation that changes frame state is posted as a command; the reads
// the host needs at once (monitor description, modes, surfaces) go to the frame logic directly.

#include "core/dez/connection/SourceConnection.h"
#include "core/dez/source/ISource.h"
#include "core/entry/desktop/IVirtualDisplay.h"
#include "core/entry/virtual/SourceEngine.h"

#include <functional>
#include <memory>

namespace vx::tk::posixvxm {

// What the director gives a source beyond its frame logic's parts.
struct SourceSetup {
    SourceImplParts parts;
    // The display configuration's preferred mode; all zero for none.
    sys::DisplayMode preferredMode{};
    DisplayDeviceInfo deviceInfo;
    // A new copy of the held configuration, or null when the source has none.
    std::function<std::unique_ptr<dez::Configuration>()> copyConfiguration;
    // The preferred mode of a configuration handed to setConfiguration; false when the record is
    // of another kind, which is then ignored.
    std::function<bool(const dez::Configuration&, sys::DisplayMode&)> preferredModeOf;
    // How long a host thread waits for room in the display thread's queue.
    std::uint32_t postBoundUs = SourceEngine::PostBoundUs;
};

class Source : public dez::IConfigurableSource,
               public IVirtualDisplay,
               public dez::ISource,
               public dez::SourceConnection {
public:
    // How long the destructor waits for the engine thread, as long as an engine's controller does.
    static constexpr std::uint32_t EngineEndBoundMs = 30000;

    // Starts the engine thread.
    explicit Source(SourceSetup setup);
    // Posts the stop command and waits for the engine thread to end, at most EngineEndBoundMs;
    // a thread still running then keeps the engine, with an error line. A source is separated
    // from its viewer before.
    ~Source() override;

    // IConfigurableSource.
    std::unique_ptr<dez::Configuration> configuration() const override;
    void setConfiguration(const dez::Configuration& configuration) override;
    dez::ISource* asSource() override { return this; }
    dez::SourceConnection* sourceConnection() override { return this; }

    // Thread control: commands 0, 2, 1 and 9.
    void start();
    void hold();
    void stop();
    void nudge();

    // IVirtualDisplay.
    sys::EventTemplate<VirtualDisplayEvent>::Source& getEventSource() override;
    dez::IConfigurableSource& getSource() override { return *this; }
    void getEdid(sys::Edid& edid) override;
    void setMode(const sys::DisplayMode& mode) override;
    bool isRunning() override;
    sys::DisplayMode getMode() override;
    sys::DisplayModes getModes() override;
    void setRotation(sys::geometry::Rotation rotation) override;
    void addSurface(std::uint64_t buffer, std::uint32_t surfaceId, std::uint32_t width,
                    std::uint32_t height, std::int32_t pitch, bool topDown) override;
    void removeSurface(std::uint32_t surfaceId) override;
    // Returns when the engine has carried out the flush and every command before it.
    void flush() override;
    // Returns as soon as the command is queued.
    void presentDirtyRects(std::uint32_t bufferIndex, const DirtyRects& rects) override;
    void setStateOff() override;
    void setStateOn() override;
    DisplayDeviceInfo getDeviceInfo() override { return deviceInfo_; }

    // SourceConnection requests, on the viewer's thread.
    void notifyViewerCapabilities(std::shared_ptr<dez::IViewerCapabilities> capabilities) override;
    void requestMode(std::shared_ptr<dez::IViewerCapabilities> capabilities) override;
    void requestCanvas() override;
    void requestState() override;
    void requestRotation(sys::geometry::Rotation rotation) override;

private:
    // The tests' view of the source's engine and of the mode it asked the viewer for.
    friend struct SourceTestAccess;

    SourceEngine& engine() { return *engine_; }
    sys::DisplayMode requestedMode() const;
    void post(std::int32_t code);

    mutable sys::CriticalSection lock_;
    sys::DisplayMode mode_{};
    sys::DisplayModes viewerModes_;
    DisplayDeviceInfo deviceInfo_;
    std::function<std::unique_ptr<dez::Configuration>()> copyConfiguration_;
    std::function<bool(const dez::Configuration&, sys::DisplayMode&)> preferredModeOf_;
    std::unique_ptr<SourceEngine> engine_;
};

} // namespace vx::tk::posixvxm
