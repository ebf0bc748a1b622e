/*
 * Keeps one viewer per display output: arriving outputs get a viewer, departing ones lose it, and
 * the frame update framework borrows viewers through acquireViewer and releaseViewer. Availability
 * and viewer events are posted to writer_ and handled later as commands, while power events are
 * passed on directly. A viewer whose output goes is marked in missingViewers_ but stays in
 * viewers_ until a later command deletes it; if the framework still holds it, that command is
 * posted after the release. The limiter caps how many are held at once, and a release offers a
 * waiting viewer again.
 */
#include "core/viewer/manager/ViewerManager.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/engines/FunctorCommand.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/option/Map.h"

#include <algorithm>

namespace vx::viewer::nazo {

namespace {
// Sorting must come first, because std::unique drops a duplicate only when it stands next to its
// equal.
void sortUnique(std::vector<std::string>& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}
} // namespace

ViewerManager::ViewerManager(NazoLocator& locator, DevicePowerControl& powerControl,
                             sys::EventTemplate<sys::PowerChangeEvent>::Source& powerSource,
                             sys::option::DataStore* devicesGroup, bool forceDisplaysOn,
                             std::unique_ptr<NazoViewerFactory> viewerFactory,
                             sys::ICommandQueueWriter& writer, std::int32_t viewerLimit)
    : sys::Identity("NazoViewerManager", nullptr), sys::Logger::Logged("NazoViewerManager"),
      locator_(locator), powerControl_(powerControl), powerSource_(powerSource),
      forceDisplaysOn_(forceDisplaysOn), viewerFactory_(std::move(viewerFactory)),
      limiter_(viewerLimit), writer_(writer) {
    // The handlers are registered before the available outputs are read, so an output that arrives
    // in between is not lost. Its event is posted, and createViewer ignores an output that already
    // has a viewer.
    locator_.addHandler(this);
    powerSource_.addHandler(this);
    if (devicesGroup != nullptr) {
        sys::option::Map<sys::option::Bool> devices("Devices", "");
        devices.load(*devicesGroup);
        // Each entry is named after a device identifier and its value says whether the device is
        // enabled. A device in neither list gets its viewer once the locator reports it.
        for (const auto& entry : devices.children()) {
            const auto* enabled = dynamic_cast<const sys::option::Bool*>(entry.get());
            if (enabled == nullptr)
                continue;
            (enabled->get() ? enabledDevices_ : disabledDevices_).push_back(entry->getName());
        }
        sortUnique(enabledDevices_);
        sortUnique(disabledDevices_);
    }
    // Enabled devices get a viewer even when the locator does not list them. Those it does list
    // come up again in the second loop, where createViewer finds the existing viewer and does
    // nothing.
    for (const std::string& id : enabledDevices_)
        createViewer(id);
    std::vector<std::string> available;
    locator_.availableDevices(available);
    for (const std::string& id : available)
        createViewer(id);
}

ViewerManager::~ViewerManager() {
    // Handlers go first, so that no event reaches the manager while its viewers are being deleted.
    locator_.removeHandler(this);
    powerSource_.removeHandler(this);
    // Viewers waiting for their destruction are still in this set, so they are deleted here too.
    for (INazoViewer* viewer : viewers_) {
        if (viewer->isAcquireBlocked()) {
            VX_LOG(sys::Logger::Error) << viewer->getDescription() << " is still acquired";
            VX_ASSERT_FAILED("no viewer is acquired when the manager ends");
        }
        delete viewer;
    }
    viewers_.clear();
}

void ViewerManager::post(std::function<void()> body) {
    writer_.post(sys::FunctorCommand::create(std::move(body)));
}

void ViewerManager::announce(std::int32_t kind, const std::string& description) {
    sys::EventTemplate<dez::ViewerProviderEvent>::Source::notify({kind, description});
}

// Reports a loss once, although it can be noticed twice: when the monitor of an acquired viewer
// goes and then its output goes as well, the second call finds the viewer in the set and stays
// silent. The mark is cleared when the viewer becomes available, is released or is destroyed.
void ViewerManager::announceUnavailable(INazoViewer* viewer) {
    if (!announcedUnavailable_.insert(viewer).second) {
        VX_LOG(sys::Logger::Debug)
            << viewer->getDescription() << " was announced unavailable already";
        return;
    }
    announce(dez::ViewerProviderEvent::NotAvailable, viewer->getDescription());
}

// Compares parsed identifiers rather than texts. A viewer waiting for destruction is found too, so
// callers must check isMissing themselves.
INazoViewer* ViewerManager::viewerOfDevice(const std::string& deviceId) const {
    const NazoId wanted = NazoId::fromString(deviceId);
    for (INazoViewer* viewer : viewers_) {
        if (NazoId::fromString(viewer->getName()) == wanted)
            return viewer;
    }
    return nullptr;
}

void ViewerManager::createViewer(const std::string& deviceId) {
    if (contains(disabledDevices_, deviceId)) {
        VX_LOG(sys::Logger::Warn) << deviceId << " is disabled: no viewer";
        return;
    }
    if (INazoViewer* existing = viewerOfDevice(deviceId)) {
        if (isMissing(existing)) {
            VX_LOG(sys::Logger::Info)
                << deviceId << " returns while its viewer waits for destruction";
            // The old viewer still stands for this output, so a second one cannot be made yet. The
            // identifier is kept here until handleDestroyViewer removes the old viewer and posts
            // the creation.
            pendingRecreate_.push_back(deviceId);
        } else {
            VX_LOG(sys::Logger::Debug) << "The viewer of " << deviceId << " exists";
        }
        return;
    }
    VX_LOG(sys::Logger::Info) << "Creating the viewer of " << deviceId;
    std::unique_ptr<INazoViewer> viewer =
        viewerFactory_->create(deviceId, monitorPower(), &writer_, this);
    // Ownership passes to viewers_, whose bare pointers are deleted in handleDestroyViewer or the
    // destructor. When the factory makes none, nothing is recorded, and a later availability event
    // tries again.
    if (viewer)
        viewers_.insert(viewer.release());
}

void ViewerManager::handle(const sys::EventTemplate<NazoAvailabilityEvent>::Source*,
                           const NazoAvailabilityEvent& event) {
    // The event is copied into the command, because the reference need not outlive this call.
    post([this, event] { handleNazoAvailabilityEvent(event); });
}

void ViewerManager::handle(const sys::EventTemplate<NazoViewerEvent>::Source*,
                           const NazoViewerEvent& event) {
    post([this, event] { handleNazoViewerEvent(event); });
}

void ViewerManager::handle(const sys::EventTemplate<sys::PowerChangeEvent>::Source*,
                           const sys::PowerChangeEvent& event) {
    // Changes no state of the manager: systemAwake_, monitorsOn_ and the viewers follow when
    // handlePowerChange is called.
    sys::EventTemplate<sys::PowerChangeEvent>::Source::notify(event);
}

void ViewerManager::handleNazoAvailabilityEvent(const NazoAvailabilityEvent& event) {
    switch (event.kind) {
    case NazoAvailabilityEvent::Available:
    // A client letting go of the adapter counts as the output arriving, and a client taking it
    // counts as the output going.
    case NazoAvailabilityEvent::ClientDetached:
        createViewer(event.id);
        return;
    case NazoAvailabilityEvent::ClientAttached:
    case NazoAvailabilityEvent::Unavailable: {
        INazoViewer* viewer = viewerOfDevice(event.id);
        // A persistent viewer outlives its output, so it is neither marked missing nor detached.
        if (viewer == nullptr || viewer->isPersistentDisplay()) {
            VX_LOG(sys::Logger::Info)
                << event.id << " went; "
                << (viewer == nullptr ? "no viewer" : "its persistent viewer stays");
            return;
        }
        deviceGone(viewer);
        return;
    }
    default:
        VX_LOG(sys::Logger::Warn) << "Availability event of kind " << event.kind << " for "
                                  << event.id << " ignored";
    }
}

void ViewerManager::deviceGone(INazoViewer* viewer) {
    // This comes before the check for a missing viewer: if an output goes, returns and goes again
    // before its old viewer is destroyed, the planned re-creation must be dropped, or a viewer
    // would be made for an absent output.
    const auto pending =
        std::find(pendingRecreate_.begin(), pendingRecreate_.end(), viewer->getName());
    if (pending != pendingRecreate_.end())
        pendingRecreate_.erase(pending);
    if (isMissing(viewer))
        return;
    viewer->detachFromProvider();
    missingViewers_.insert(viewer);
    // Without this, a freed slot could be offered to a viewer that acquireViewer now refuses, or
    // the queue could keep a pointer to a deleted one.
    limiter_.removeWaiting(viewer);
    // The framework still uses an acquired viewer, so it is asked to give it back, and
    // releaseViewer then schedules the destruction. A free viewer can be scheduled at once.
    if (viewer->isAcquireBlocked())
        announceUnavailable(viewer);
    else
        scheduleDestruction(viewer);
}

void ViewerManager::scheduleDestruction(INazoViewer* viewer) {
    VX_LOG(sys::Logger::Debug) << "Destruction of " << viewer->getDescription() << " scheduled";
    // Posted rather than done here, so that the viewer outlives the command now running.
    post([this, viewer] { handleDestroyViewer(viewer); });
}

void ViewerManager::handleDestroyViewer(INazoViewer* viewer) {
    if (!holds(viewer)) {
        VX_ASSERT_FAILED("the viewer to destroy is held");
        return;
    }
    // The pointer leaves each set before the delete, so that commands still queued for this viewer
    // fail the holds check instead of using freed memory.
    viewers_.erase(viewer);
    missingViewers_.erase(viewer);
    announcedUnavailable_.erase(viewer);
    const auto pending =
        std::find(pendingRecreate_.begin(), pendingRecreate_.end(), viewer->getName());
    if (pending != pendingRecreate_.end()) {
        VX_LOG(sys::Logger::Info) << *pending << " came back: its viewer is made again";
        // The identifier is copied into the command because the erase below ends the life of
        // *pending. Creation is posted, so it follows the deletion of the old viewer.
        post([this, id = *pending] { createViewer(id); });
        pendingRecreate_.erase(pending);
    }
    delete viewer;
}

// Finds the viewer by its description and returns null for every refusal. Only a refusal because
// of the limit puts the viewer in the queue to be offered later; a missing, monitorless or already
// acquired viewer is not queued.
dez::IConfigurableViewer* ViewerManager::acquireViewer(const dez::Configuration& configuration) {
    const auto* viewerConfiguration = dynamic_cast<const ViewerConfiguration*>(&configuration);
    if (viewerConfiguration == nullptr) {
        VX_LOG(sys::Logger::Warn) << "Not a viewer configuration: nothing acquired";
        return nullptr;
    }
    const std::string identity = viewerConfiguration->getIdentity();
    for (INazoViewer* viewer : viewers_) {
        if (viewer->getDescription() != identity)
            continue;
        // A viewer waiting for its destruction is never handed out again.
        if (isMissing(viewer) || !viewer->isMonitorPresent() || viewer->isAcquireBlocked())
            return nullptr;
        if (!limiter_.canAcquire()) {
            VX_LOG(sys::Logger::Debug) << identity << " waits: the viewer limit is reached";
            limiter_.addWaiting(viewer);
            return nullptr;
        }
        // The slot is taken after all the checks, so a refusal has none to give back. The
        // configuration is applied before acquire, so the viewer starts with its new settings.
        limiter_.acquireSlot();
        viewer->applyViewerConfiguration(*viewerConfiguration);
        viewer->acquire();
        return viewer;
    }
    return nullptr;
}

void ViewerManager::releaseViewer(dez::IConfigurableViewer* configurable) {
    if (configurable == nullptr)
        return;
    INazoViewer* viewer = findViewer(configurable);
    if (viewer == nullptr) {
        VX_LOG(sys::Logger::Error) << "Release of a viewer that is not held";
        VX_ASSERT_FAILED("the released viewer is held");
        return;
    }
    viewer->release();
    // Forgets the earlier announcement, so that a loss during the next acquisition is reported
    // again.
    announcedUnavailable_.erase(viewer);
    if (isMissing(viewer))
        scheduleDestruction(viewer);
    // The slot is freed before the next viewer is announced, so that acquiring it can succeed.
    // With a limit of 2 and a third viewer waiting, the count falls to 1 and the third is
    // announced. The announcement reserves nothing: if another viewer takes the slot first,
    // acquireViewer queues the third again.
    limiter_.releaseSlot();
    if (INazoViewer* next = limiter_.takeNextWaiting()) {
        VX_LOG(sys::Logger::Debug) << next->getDescription() << " may be acquired now";
        announce(dez::ViewerProviderEvent::Available, next->getDescription());
    }
}

std::vector<std::string> ViewerManager::availableViewers() {
    std::vector<std::string> descriptions;
    for (INazoViewer* viewer : viewers_) {
        // Acquired viewers and those waiting for a slot are listed too; being available here does
        // not promise that acquireViewer succeeds.
        if (viewer->isMonitorPresent() && !isMissing(viewer))
            descriptions.push_back(viewer->getDescription());
    }
    return descriptions;
}

const void* ViewerManager::viewerHandle(dez::IConfigurableViewer* viewer) {
    VX_ASSERT_FAILED("viewerHandle is answered by the provider");
    return viewer;
}

// The viewers stay held and keep their slots; they are only cut off from the provider.
void ViewerManager::detachViewers() {
    for (INazoViewer* viewer : viewers_)
        viewer->detachFromProvider();
}

INazoViewer* ViewerManager::findViewer(const dez::IConfigurableViewer* configurable) {
    for (INazoViewer* viewer : viewers_) {
        // The cast yields the address of the viewer's interface part, which may differ from the
        // viewer's own address. The argument is compared but not dereferenced, so a pointer to a
        // viewer already destroyed is not followed.
        if (static_cast<const dez::IConfigurableViewer*>(viewer) == configurable)
            return viewer;
    }
    return nullptr;
}

ViewerDescription ViewerManager::describeViewer(const dez::IConfigurableViewer* configurable) {
    INazoViewer* viewer = findViewer(configurable);
    return viewer != nullptr ? viewer->describe() : ViewerDescription{};
}

ViewerDescription ViewerManager::describeViewerByName(const std::string& description) {
    for (INazoViewer* viewer : viewers_) {
        if (viewer->getDescription() == description)
            return viewer->describe();
    }
    return {};
}

std::int32_t ViewerManager::getViewerRotation(const dez::IConfigurableViewer* configurable,
                                              bool& notFound) {
    INazoViewer* viewer = findViewer(configurable);
    // Written in both cases, so the caller need not set it first. When it is true, the returned 0
    // carries no meaning.
    notFound = viewer == nullptr;
    return viewer != nullptr ? static_cast<std::int32_t>(viewer->getRotation()) : 0;
}

std::int32_t ViewerManager::getViewerRequestedRotation(const dez::IConfigurableViewer* configurable,
                                                       bool& notFound) {
    INazoViewer* viewer = findViewer(configurable);
    notFound = viewer == nullptr;
    return viewer != nullptr ? static_cast<std::int32_t>(viewer->getRequestedRotation()) : 0;
}

std::shared_ptr<dez::IViewerCapabilities>
ViewerManager::getViewerCapabilities(const dez::IConfigurableViewer* configurable) {
    INazoViewer* viewer = findViewer(configurable);
    return viewer != nullptr ? viewer->getCapabilities() : nullptr;
}

std::unique_ptr<ViewerConfiguration>
ViewerManager::createViewerConfiguration(const dez::IConfigurableViewer* configurable) {
    INazoViewer* viewer = findViewer(configurable);
    return viewer != nullptr ? viewer->createViewerConfiguration() : nullptr;
}

// Works whether or not the viewer is acquired, and takes no slot. An unknown viewer changes
// nothing but the flag.
void ViewerManager::applyViewerConfiguration(const dez::IConfigurableViewer* configurable,
                                             const ViewerConfigurationBase& configuration,
                                             bool& notFound) {
    INazoViewer* viewer = findViewer(configurable);
    notFound = viewer == nullptr;
    if (viewer != nullptr)
        viewer->applyViewerConfiguration(configuration);
}

std::vector<std::string> ViewerManager::acquiredViewers() {
    std::vector<std::string> descriptions;
    for (INazoViewer* viewer : viewers_) {
        // Includes viewers whose output has gone but which the framework has not yet released.
        if (viewer->isAcquireBlocked())
            descriptions.push_back(viewer->getDescription());
    }
    return descriptions;
}

void ViewerManager::handleNazoViewerEvent(const NazoViewerEvent& event) {
    INazoViewer* viewer = event.viewer;
    VX_LOG(sys::Logger::Debug) << NazoViewerEvent::name(event.kind) << " of "
                               << (viewer != nullptr && holds(viewer) ? viewer->getDescription()
                                                                      : "a gone viewer");
    // The event waited in the queue, and the viewer may have been destroyed meanwhile. Its pointer
    // is therefore looked up before any use, as in the log line above, and events of gone viewers
    // are not passed on.
    if (viewer == nullptr || !holds(viewer))
        return;
    switch (event.kind) {
    case NazoViewerEvent::ViewerAvailable:
        // The viewer is given the present power state before it is announced, so that it does not
        // start from an outdated one.
        viewer->setMonitorPower(monitorPower());
        announcedUnavailable_.erase(viewer);
        announce(dez::ViewerProviderEvent::Available, viewer->getDescription());
        break;
    case NazoViewerEvent::ViewerNotAvailable:
        // A viewer without a monitor would be refused by acquireViewer, so it must not use up the
        // offer of a freed slot. The loss is announced only if the framework holds the viewer.
        limiter_.removeWaiting(viewer);
        if (viewer->isAcquireBlocked())
            announceUnavailable(viewer);
        break;
    case NazoViewerEvent::RotationChanged:
    case NazoViewerEvent::ContentHintChanged:
        // This event carries no details; listeners have to ask for the current values themselves.
        sys::EventTemplate<NazoViewerProviderEvent>::Source::notify({});
        break;
    default:
        break;
    }
    // Forwarded after the manager's own handling, including the kinds that need none here.
    sys::EventTemplate<NazoViewerEvent>::Source::notify(event);
}

void ViewerManager::handlePowerChange(const sys::PowerChangeEvent& event) {
    switch (event.type) {
    case sys::PowerChangeEvent::Resume:
        systemAwake_ = true;
        // The devices resume before the viewers that draw on them, and suspend below runs in the
        // opposite order.
        powerControl_.resume();
        for (INazoViewer* viewer : viewers_)
            viewer->resume();
        break;
    case sys::PowerChangeEvent::Suspend:
        systemAwake_ = false;
        for (INazoViewer* viewer : viewers_)
            viewer->suspend();
        powerControl_.suspend();
        break;
    case sys::PowerChangeEvent::MonitorPowerOn:
        monitorsOn_ = true;
        if (!systemAwake_)
            VX_LOG(sys::Logger::Error) << "Monitors powered on while the system is suspended";
        powerControl_.monitorPowerOn();
        for (INazoViewer* viewer : viewers_)
            viewer->setMonitorPower(true);
        break;
    case sys::PowerChangeEvent::MonitorPowerOff:
        monitorsOn_ = false;
        // While the system is suspended the viewers are not told; the flag is kept and the device
        // control is still informed.
        if (systemAwake_) {
            for (INazoViewer* viewer : viewers_)
                viewer->setMonitorPower(monitorPower());
        }
        powerControl_.monitorPowerOff();
        break;
    default:
        break;
    }
}

} // namespace vx::viewer::nazo
