#include "core/entry/director/tests/DirectorDoubles.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/option/RegistryDataStore.h"

#include <algorithm>

namespace vx::tk::posixvxm::test {

std::atomic<int> DisplayDouble::live_{0};

// The cast is to a reference, so a configuration of another type throws std::bad_cast. The count
// rises last, in the body, so a construction that fails earlier is not counted.
DisplayDouble::DisplayDouble(const dez::Configuration& configuration)
    : sys::Identity("DisplayDouble", nullptr), sys::Logger::Logged("DisplayDouble"),
      configuration_(std::make_unique<SourceConfiguration>(
          dynamic_cast<const SourceConfiguration&>(configuration))) {
    ++live_;
}

DisplayDouble::~DisplayDouble() {
    --live_;
}

// The check on 99 comes before the display is built, so a refused configuration leaves
// DisplayDouble::live() unchanged.
std::unique_ptr<dez::IConfigurableSource> makeDisplay(const dez::Configuration& configuration) {
    const auto& display = dynamic_cast<const SourceConfiguration&>(configuration);
    if (display.preferredDisplayNumber() == 99)
        throw sys::InternalError("the display cannot be made", 0);
    return std::make_unique<DisplayDouble>(configuration);
}

ViewerConfigurationDouble::ViewerConfigurationDouble(const std::string& viewerName)
    : sys::Identity("ViewerConfiguration", nullptr), ViewerConfiguration("NazoViewer"),
      identity_("Identity", "", "", ""), hint_("ContentHint", contentHint::Undefined, "", "") {
    identity_.set(viewerName);
}

// sys::Identity is a virtual base, so this most derived class has to pass it on itself; the copy
// made by ViewerConfiguration does not reach it.
ViewerConfigurationDouble::ViewerConfigurationDouble(const ViewerConfigurationDouble& other)
    : sys::Identity(other), ViewerConfiguration(other), identity_(other.identity_),
      hint_(other.hint_) {}

// Calls dez::Configuration directly, then writes the two options held here. load() reads the same
// three parts in the same order, so an option added to one belongs in the other too.
void ViewerConfigurationDouble::save(sys::option::DataStore& store) const {
    dez::Configuration::save(store);
    identity_.save(store);
    hint_.save(store);
}

void ViewerConfigurationDouble::load(sys::option::DataStore& store) {
    dez::Configuration::load(store);
    identity_.load(store);
    hint_.load(store);
}

contentHint::Enum ViewerConfigurationDouble::contentHint() const {
    return static_cast<contentHint::Enum>(hint_.get());
}

// Takes only a ViewerConfigurationDouble, as newViewerConfiguration() makes; another
// ViewerConfiguration throws std::bad_cast. The configuration is copied, so the caller's may go
// away.
ViewerDouble::ViewerDouble(const ViewerConfiguration& configuration)
    : sys::Identity("ViewerDouble", configuration.identity(), nullptr), sys::Logger::Logged(
                                                                            "ViewerDouble"),
      configuration_(dynamic_cast<const ViewerConfigurationDouble&>(configuration)) {}

std::unique_ptr<dez::Configuration> ViewerDouble::configuration() const {
    return std::make_unique<ViewerConfigurationDouble>(configuration_);
}

// The bytes are recorded before the answer is given, so a refused write shows up in written as
// well.
bool MonitorDouble::ddcCiWrite(DdcCiRequest& request) {
    written.emplace_back(request.block, request.block + request.length);
    return answer;
}

// The request's bytes are saved before the loop overwrites them, so readRequests shows what the
// caller sent. The block is filled even when answer is false, which lets a test see whether the
// caller discards the data of a failed read. For a length of 64 the last byte is 0xA0 + 63 = 0xDF.
bool MonitorDouble::ddcCiRead(DdcCiRequest& request) {
    readRequests.emplace_back(request.block, request.block + request.length);
    for (std::uint32_t i = 0; i < request.length; ++i)
        request.block[i] = static_cast<std::uint8_t>(0xA0 + i);
    return answer;
}

namespace director_doubles {
class InterfaceDouble : public INazoViewerInterface {
public:
    explicit InterfaceDouble(IDdcCiDisplayDevice* device) : device_(device) {}
    IDdcCiDisplayDevice* ddcDevice() override { return device_; }

private:
    IDdcCiDisplayDevice* device_;
};
} // namespace director_doubles

ViewerProviderDouble::~ViewerProviderDouble() = default;

// Gives null for a configuration that is no viewer's, or for a name not currently available.
// Otherwise the new viewer is registered as acquired, and the caller must give it back through
// releaseViewer(), which deletes it.
dez::IConfigurableViewer*
ViewerProviderDouble::acquireViewer(const dez::Configuration& configuration) {
    const auto* viewer = dynamic_cast<const ViewerConfiguration*>(&configuration);
    if (viewer == nullptr)
        return nullptr;
    std::lock_guard guard(lock_);
    if (std::find(available_.begin(), available_.end(), viewer->identity()) == available_.end())
        return nullptr;
    auto* made = new ViewerDouble(*viewer);
    acquired_.insert(made);
    ++live_;
    return made;
}

// The handle is struck off under the lock first, so viewerInterface() refuses it before the viewer
// is destroyed. Deletion happens outside the lock. Membership is not checked, so each acquired
// viewer is to be released exactly once.
void ViewerProviderDouble::releaseViewer(dez::IConfigurableViewer* viewer) {
    {
        std::lock_guard guard(lock_);
        acquired_.erase(viewer);
    }
    --live_;
    delete viewer;
}

std::vector<std::string> ViewerProviderDouble::availableViewers() {
    std::lock_guard guard(lock_);
    return available_;
}

// An unknown name gives a default-constructed result. A known one is described from identities_,
// which removeViewer() leaves alone, so a removed viewer can still be described. Added with "MON"
// it has a valid monitor, added with an empty identity it does not.
ViewerInformation ViewerProviderDouble::viewerInformation(const std::string& viewerName) {
    std::lock_guard guard(lock_);
    ViewerInformation info;
    const auto found = identities_.find(viewerName);
    if (found == identities_.end())
        return info;
    info.pid = 0x1234;
    info.name = viewerName;
    info.monitorValid = !found->second.empty();
    info.monitorIdentity = found->second;
    info.monitorHardwareId = "VXL0001";
    return info;
}

// Answers for whatever name is asked, without looking at the viewer lists: "A" gives "USB#A^2".
DeviceDescription ViewerProviderDouble::deviceDescription(const std::string& connectionName) {
    DeviceDescription description;
    description.identifier = "USB#" + connectionName + "^2";
    description.announcementValue = 7;
    description.descriptor = {1, 2, 3};
    description.arrival = arrival;
    return description;
}

// Each call makes a new interface object, but they all point at this provider's monitor without
// owning it, so none may be used after the provider is gone.
std::shared_ptr<INazoViewerInterface> ViewerProviderDouble::viewerInterface(const void* handle) {
    std::lock_guard guard(lock_);
    if (acquired_.count(handle) == 0)
        return nullptr;
    return std::make_shared<director_doubles::InterfaceDouble>(&monitor);
}

std::unique_ptr<ViewerConfiguration>
ViewerProviderDouble::newViewerConfiguration(const std::string& viewerName) {
    return std::make_unique<ViewerConfigurationDouble>(viewerName);
}

// The inner block drops the lock before notifying: a listener that calls back into acquireViewer()
// or availableViewers() would otherwise wait for a mutex its own thread holds. Without announce
// the viewer is listed but no event is sent.
void ViewerProviderDouble::addViewer(const std::string& name, const std::string& monitorIdentity,
                                     bool announce) {
    {
        std::lock_guard guard(lock_);
        identities_[name] = monitorIdentity;
        available_.push_back(name);
    }
    if (announce)
        notify(dez::ViewerProviderEvent{dez::ViewerProviderEvent::Available, name});
}

// Removes every entry of that name, then notifies with the lock released. Viewers already acquired
// stay alive until they are handed to releaseViewer().
void ViewerProviderDouble::removeViewer(const std::string& name) {
    {
        std::lock_guard guard(lock_);
        available_.erase(std::remove(available_.begin(), available_.end(), name), available_.end());
    }
    notify(dez::ViewerProviderEvent{dez::ViewerProviderEvent::NotAvailable, name});
}

void clearStoredGroups() {
    sys::option::RegistryDataStore root("", false);
    root.remove("VextrelManager");
    root.remove("PIDS");
}

// The call is logged even when refuse makes it fail, as "added 5" for target 5.
bool DesktopDouble::displayAdded(IVirtualDisplay*, std::uint32_t target) {
    log.push_back("added " + std::to_string(target));
    return !refuse;
}

void DesktopDouble::displayRemoved(IVirtualDisplay*) {
    log.push_back("removed");
}

} // namespace vx::tk::posixvxm::test
