#pragma once
// The display director: owns the registry stores of the display side and the device manager for
// its whole life, and between start and stop the source provider, the viewer provider, the
// configuration store, the connection manager that pairs them, the association helper and the
// DDC manager. While started it has the pairings saved whenever a viewer's rotation or content
// hint changes.
//
// start, stop, reloadConfiguration and destruction come from the host's thread, one at a time.
// getDdcManager and getAssociationHelper may be read from any thread.

#include "core/dez/manager/ConnectionManager.h"
#include "core/entry/Director.h"
#include "core/entry/desktop/VxidDesktopManagerPassThrough.h"
#include "core/entry/director/DDCManagerImpl.h"
#include "core/entry/director/DataStoreManager.h"
#include "core/entry/director/DisplayComponents.h"
#include "core/entry/director/SourceProviderImpl.h"
#include "core/entry/director/SourceViewerAssociationHelper.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/MultiOption.h"
#include "core/sys/option/RegistryDataStore.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vx::tk::posixvxm {

class DirectorImpl : public virtual sys::Logger::Logged,
                     public Director,
                     public sys::EventTemplate<NazoViewerProviderEvent>::Handler {
public:
    DirectorImpl(std::int32_t viewerLimit, sys::PowerChangeNotifierHub* powerHub,
                 sys::MessageQueue* messageQueue, DisplayComponents components);
    ~DirectorImpl() override;
    DirectorImpl(const DirectorImpl&) = delete;
    DirectorImpl& operator=(const DirectorImpl&) = delete;

    // A second start while started changes nothing. Without a viewer provider or sources the
    // director stays stopped (logged). A failure part-way leaves what was made to stop() and
    // the destructor.
    void start() override;
    // Waits until the connection manager has taken the new store; a store it does not take in
    // time is discarded and the old one kept.
    void reloadConfiguration() override;
    void stop() override;
    ISourceViewerAssociationHelper* getAssociationHelper() override { return helperView_.load(); }
    DDCManager* getDdcManager() override { return ddcView_.load(); }

    void handle(const sys::EventTemplate<NazoViewerProviderEvent>::Source* source,
                const NazoViewerProviderEvent& event) override;

private:
    // The tests' view of the quality settings handed to the devices and of whether it runs.
    friend struct DirectorImplTestAccess;

    const sys::option::Composite& qualitySettings() const { return qualitySettings_; }
    bool isStarted() const { return connectionManager_ != nullptr; }

    DisplayComponents components_;
    sys::option::RegistryDataStore userSettingsRoot_;
    std::unique_ptr<sys::option::RegistryDataStore> directorStore_;
    sys::option::RegistryDataStore machineSettingsRoot_;
    std::int32_t viewerLimit_;
    sys::PowerChangeNotifierHub* powerHub_;
    std::unique_ptr<WindowsDrivers::IndirectDisplay::VxidDesktopManagerPassThrough> passThrough_;
    sys::option::Composite qualitySettings_;
    std::unique_ptr<IDeviceManager> deviceManager_;

    std::unique_ptr<SourceProviderImpl> sourceProvider_;
    std::unique_ptr<IDisplayViewerProvider> viewerProvider_;
    std::unique_ptr<DataStoreManager> configurationStore_;
    std::unique_ptr<dez::connectionManager::ConnectionManager> connectionManager_;
    std::unique_ptr<SourceViewerAssociationHelper> associationHelper_;
    std::unique_ptr<DDCManager> ddcManager_;
    bool handlerRegistered_ = false;

    std::atomic<ISourceViewerAssociationHelper*> helperView_{nullptr};
    std::atomic<DDCManager*> ddcView_{nullptr};
};

// The core's director: a DirectorImpl over the display components installed now.
std::unique_ptr<Director> createDisplayDirector(std::int32_t viewerLimit,
                                                sys::PowerChangeNotifierHub* powerHub,
                                                sys::MessageQueue* messageQueue);

} // namespace vx::tk::posixvxm
