#pragma once
// The director's neighbours as doubles: virtual displays, viewers with their configurations and
// monitors, a viewer provider whose viewers come and go at the test's command, a desktop
// manager that records what it is told, and a registry store in a fresh system root.

#include "core/dez/Viewer.h"
#include "core/dez/connection/SourceConnection.h"
#include "core/entry/desktop/IDesktopManager.h"
#include "core/entry/director/DisplayComponents.h"
#include "core/entry/director/DisplayViewerProvider.h"
#include "core/entry/director/SourceConfiguration.h"
#include "core/sys/option/ValueOptions.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vx::tk::posixvxm::test {

// One object plays the source, its connection and the virtual display, so asSource(),
// sourceConnection() and getSource() return the object itself. Those results are not owned by the
// caller and end with the display.
class DisplayDouble : public dez::IConfigurableSource,
                      public dez::ISource,
                      public dez::SourceConnection,
                      public IVirtualDisplay {
public:
    explicit DisplayDouble(const dez::Configuration& configuration);
    ~DisplayDouble() override;

    dez::ISource* asSource() override { return this; }
    dez::SourceConnection* sourceConnection() override { return this; }
    std::unique_ptr<dez::Configuration> configuration() const override {
        return configuration_->copy();
    }
    // Ignored, so sourceConfiguration() and configuration() keep showing the record the display
    // was built from. Tests rely on this to see what the director passed to the factory.
    void setConfiguration(const dez::Configuration&) override {}

    void notifyViewerCapabilities(std::shared_ptr<dez::IViewerCapabilities>) override {}
    void requestMode(std::shared_ptr<dez::IViewerCapabilities>) override {}
    void requestCanvas() override {}
    void requestState() override {}
    void requestRotation(sys::geometry::Rotation) override {}

    sys::EventTemplate<VirtualDisplayEvent>::Source& getEventSource() override { return events_; }
    dez::IConfigurableSource& getSource() override { return *this; }
    void getEdid(sys::Edid&) override {}
    // Has no effect on getMode(), which returns the default-constructed mode_ throughout.
    void setMode(const sys::DisplayMode&) override {}
    sys::DisplayMode getMode() override { return mode_; }
    sys::DisplayModes getModes() override { return modes_; }
    void setRotation(sys::geometry::Rotation) override {}
    void addSurface(std::uint64_t, std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t,
                    bool) override {}
    void removeSurface(std::uint32_t) override {}
    void flush() override {}
    void presentDirtyRects(std::uint32_t, const DirtyRects&) override {}
    void setStateOff() override {}
    bool isRunning() override { return true; }
    void setStateOn() override {}
    DisplayDeviceInfo getDeviceInfo() override { return configuration_->deviceInfo(); }

    // Refers to the display's own copy and is valid only while the display lives; a value needed
    // after its removal must be copied out.
    const SourceConfiguration& sourceConfiguration() const { return *configuration_; }
    static int live() { return live_.load(); }

private:
    std::unique_ptr<SourceConfiguration> configuration_;
    sys::EventTemplate<VirtualDisplayEvent>::Source events_;
    sys::DisplayMode mode_;
    sys::DisplayModes modes_;
    // Shared by all displays in the process and not reset between tests, so a display that
    // outlives its test would upset the counts of the next one.
    static std::atomic<int> live_;
};

// Makes DisplayDoubles; throws for a configuration whose preferred number is 99.
std::unique_ptr<dez::IConfigurableSource> makeDisplay(const dez::Configuration& configuration);

// Holds the viewer's name and content hint as options, so both are stored and restored along with
// the base configuration. The hint starts as Undefined.
class ViewerConfigurationDouble : public ViewerConfiguration {
public:
    explicit ViewerConfigurationDouble(const std::string& viewerName);
    ViewerConfigurationDouble(const ViewerConfigurationDouble& other);
    void save(sys::option::DataStore& store) const override;
    void load(sys::option::DataStore& store) override;
    std::string identity() const override { return identity_.get(); }
    contentHint::Enum contentHint() const override;
    void setContentHint(contentHint::Enum hint) override { hint_.set(hint); }

private:
    sys::option::String identity_;
    sys::option::Int hint_;
};

// Keep IConfigurableViewer as the first base. The provider registers the address of the whole
// ViewerDouble but later looks it up by an IConfigurableViewer pointer, and as untyped pointers
// the two compare equal only when that base sits at the start of the object.
class ViewerDouble : public dez::IConfigurableViewer, public dez::Viewer {
public:
    explicit ViewerDouble(const ViewerConfiguration& configuration);
    dez::IViewer* asViewer() override { return this; }
    std::unique_ptr<dez::Configuration> configuration() const override;
    void setConfiguration(const dez::Configuration&) override {}
    void handle(const sys::EventTemplate<dez::SourceEvent>::Source*,
                const dez::SourceEvent&) override {}

private:
    ViewerConfigurationDouble configuration_;
};

// A monitor's DDC/CI end: records every request and answers reads with bytes 0xA0, 0xA1, ...
class MonitorDouble : public IDdcCiDisplayDevice {
public:
    bool ddcCiWrite(DdcCiRequest& request) override;
    bool ddcCiRead(DdcCiRequest& request) override;
    // No lock guards these two records, so read them only after the call that fills them has
    // returned.
    std::vector<std::vector<std::uint8_t>> written;
    std::vector<std::vector<std::uint8_t>> readRequests;
    // Changes only the returned result; requests are recorded and read blocks filled either way.
    bool answer = true;
};

// Plays the provider from both sides: the director uses the overrides, the test uses addViewer(),
// removeViewer() and contentHintChanged(). Both may be active at once from different threads,
// hence the lock around the lists.
class ViewerProviderDouble : public IDisplayViewerProvider {
public:
    ~ViewerProviderDouble() override;
    dez::IConfigurableViewer* acquireViewer(const dez::Configuration& configuration) override;
    void releaseViewer(dez::IConfigurableViewer* viewer) override;
    std::vector<std::string> availableViewers() override;
    // The viewer's address serves as its handle, and viewerInterface() accepts it only between
    // acquireViewer() and releaseViewer().
    const void* viewerHandle(dez::IConfigurableViewer* viewer) override { return viewer; }
    ViewerInformation viewerInformation(const std::string& viewerName) override;
    DeviceDescription deviceDescription(const std::string& connectionName) override;
    std::shared_ptr<INazoViewerInterface> viewerInterface(const void* viewerHandle) override;
    std::unique_ptr<ViewerConfiguration>
    newViewerConfiguration(const std::string& viewerName) override;
    sys::EventTemplate<NazoViewerProviderEvent>::Source& nazoEvents() override {
        return nazoEvents_;
    }

    // A viewer showing a monitor of that identity (none: no valid monitor).
    void addViewer(const std::string& name, const std::string& monitorIdentity, bool announce);
    void removeViewer(const std::string& name);
    void contentHintChanged() { nazoEvents_.notify(NazoViewerProviderEvent{}); }
    MonitorDouble monitor;
    // What every device description names as the arrival its device was built on.
    sys::WeakIdentity arrival;
    // Counts viewers acquired and not yet released, so it falls back to 0 when each acquisition
    // has been matched.
    int live() const { return live_.load(); }

private:
    // Guards available_, identities_ and acquired_. It is not recursive, so it must not be held
    // while an event is sent. live_ is atomic and is changed without it where a viewer is
    // released.
    std::mutex lock_;
    std::vector<std::string> available_;
    // Maps a viewer's name to its monitor's identity. Adding a name again replaces the identity,
    // and removing the viewer keeps the entry.
    std::map<std::string, std::string> identities_;
    // Addresses are only compared here, never followed, so looking up the handle of a deleted
    // viewer is harmless.
    std::set<const void*> acquired_;
    std::atomic<int> live_{0};
    sys::EventTemplate<NazoViewerProviderEvent>::Source nazoEvents_;
};

// Removes the groups the tests write, for backends whose system root is not fresh per case
// (the real registry on Windows).
void clearStoredGroups();

// Keeps calls in the order they arrive, so a test can check that a removal follows its addition.
// The display pointers themselves are not kept.
class DesktopDouble : public IDesktopManager {
public:
    bool displayAdded(IVirtualDisplay* display, std::uint32_t target) override;
    void displayRemoved(IVirtualDisplay* display) override;
    std::vector<std::string> log;
    bool refuse = false;
};

} // namespace vx::tk::posixvxm::test
