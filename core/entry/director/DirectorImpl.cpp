/*
 * Builds the display side in dependency order and takes it down in reverse. The constructor
 * prepares what lasts as long as the director; start adds the providers, the configuration store,
 * the connection manager and the helpers, each borrowing raw pointers to earlier ones. A non-null
 * connectionManager_ marks the started state, which start, stop and reloadConfiguration test
 * first. Other threads see only the two atomic views, set last and cleared first.
 */
#include "core/entry/director/DirectorImpl.h"

#include "core/entry/director/DisplayDeviceManager.h"
#include "core/platform/net/Networking.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

namespace vx::tk::posixvxm {

namespace director {
const char* const DirectorStoreName = "VextrelManager";

// Shared by the constructor, start and reloadConfiguration so that they open the same store. The
// false flag matches machineSettingsRoot_, while userSettingsRoot_ passes true.
std::unique_ptr<sys::option::RegistryDataStore> openDirectorStore() {
    return std::make_unique<sys::option::RegistryDataStore>(DirectorStoreName, false);
}
} // namespace director

DirectorImpl::DirectorImpl(std::int32_t viewerLimit, sys::PowerChangeNotifierHub* powerHub,
                           sys::MessageQueue* messageQueue, DisplayComponents components)
    : sys::Identity("DirectorImpl", nullptr), sys::Logger::Logged("DirectorImpl"),
      components_(std::move(components)), userSettingsRoot_("", true),
      directorStore_(director::openDirectorStore()), machineSettingsRoot_("", false),
      viewerLimit_(viewerLimit), powerHub_(powerHub),
      passThrough_(WindowsDrivers::IndirectDisplay::createDesktopManagerPassThrough()),
      qualitySettings_("QualitySettings", "") {
    // Without this child the quality settings stay empty, and the device manager still receives
    // them.
    if (sys::option::DataStore* quality = directorStore_->child("QualitySettings", false)) {
        sys::option::Int encoder("VX3Encoder", 0, "", "");
        encoder.load(*quality);
        qualitySettings_.add(encoder);
    }
    if (components_.deviceManager) {
        DeviceManagerArguments arguments;
        // The device manager is given the address of a member, so qualitySettings_ is declared
        // before deviceManager_ and outlives it.
        arguments.qualitySettings = &qualitySettings_;
        arguments.messageQueue = messageQueue;
        arguments.powerHub = powerHub_;
        deviceManager_ = components_.deviceManager(arguments);
    } else {
        VX_LOG(sys::Logger::Info) << "no device manager in this core";
    }
    // The network transports and the tablets read the process-wide interface list; it is
    // filled once here so that their first reads find the machine's networks.
    try {
        // A failure is only logged; the director is still constructed.
        sys::enumerateNetworkInterfaces();
    } catch (const sys::Exception& failure) {
        VX_LOG(sys::Logger::Warn) << "the network interfaces could not be listed: "
                                  << sys::toNarrow(failure.message());
    }
}

DirectorImpl::~DirectorImpl() {
    try {
        // An exception leaving a destructor would end the process, so it is caught and logged.
        stop();
    } catch (...) {
        VX_LOG(sys::Logger::Error)
            << "stopping at destruction failed: " << sys::describeCurrentException();
    }
    // stop returns early when start failed before the connection manager existed, and it may also
    // throw part-way. These resets release what is left, users before the objects they borrow;
    // after a full stop only the device manager remains.
    ddcManager_.reset();
    associationHelper_.reset();
    connectionManager_.reset();
    configurationStore_.reset();
    viewerProvider_.reset();
    sourceProvider_.reset();
    deviceManager_.reset();
}

void DirectorImpl::start() {
    VX_LOG(sys::Logger::Debug) << "start";
    // The running configuration store reads the current director store: it stays.
    if (connectionManager_) {
        VX_LOG(sys::Logger::Debug) << "started already";
        return;
    }
    // Opened anew for each run, replacing the store from the constructor or the previous run.
    directorStore_ = director::openDirectorStore();
    if (!components_.viewerProvider || !components_.sources) {
        VX_LOG(sys::Logger::Warn) << "no viewer provider or display sources in this core: "
                                     "displays are not paired";
        // connectionManager_ is still null here, so a later stop or reloadConfiguration does
        // nothing.
        return;
    }
    sourceProvider_ = createSourceProvider(passThrough_.get(), components_.sources);

    ViewerProviderArguments arguments;
    arguments.deviceManager = deviceManager_.get();
    arguments.viewerLimit = viewerLimit_;
    arguments.powerHub = powerHub_;
    arguments.directorStore = directorStore_.get();
    arguments.pnpSettings = machineSettingsRoot_.child("PnpSettings", false);
    arguments.persistentDisplaysSettings =
        machineSettingsRoot_.child("PersistentDisplaysSettings", false);
    arguments.nazoSettings = machineSettingsRoot_.child("NazoSettings", true);
    viewerProvider_ = components_.viewerProvider(arguments);
    if (!viewerProvider_)
        throw sys::InternalError("the viewer provider factory made no provider", 0);

    // Borrows the director store and the viewer provider, so it is made after both and released
    // before the provider.
    configurationStore_ = std::make_unique<DataStoreManager>(
        &userSettingsRoot_, directorStore_.get(), viewerProvider_.get());
    connectionManager_ = dez::connectionManager::create(
        sourceProvider_.get(), viewerProvider_.get(), configurationStore_.get());
    associationHelper_ = std::make_unique<SourceViewerAssociationHelper>(
        viewerProvider_.get(), sourceProvider_.get(), connectionManager_.get());
    ddcManager_ = createDdcManager(associationHelper_.get());
    connectionManager_->start();
    VX_LOG(sys::Logger::Debug) << "pairing started";
    // Registered only once the connection manager exists, since handle calls it without a check.
    viewerProvider_->nazoEvents().addHandler(this);
    handlerRegistered_ = true;
    // Published last: a reader on another thread gets either null or a fully built object.
    helperView_.store(associationHelper_.get());
    ddcView_.store(ddcManager_.get());
}

void DirectorImpl::stop() {
    VX_LOG(sys::Logger::Debug) << "stop";
    if (!connectionManager_)
        return;
    // Cleared before the objects are destroyed, so later look-ups get null.
    ddcView_.store(nullptr);
    helperView_.store(nullptr);
    ddcManager_.reset();
    associationHelper_.reset();
    connectionManager_->stop();
    // The flag is still false when start failed before registering. The handler is removed while
    // the connection manager exists, because an event may still call it.
    if (handlerRegistered_) {
        viewerProvider_->nazoEvents().removeHandler(this);
        handlerRegistered_ = false;
    }
    // The connection manager goes first: its destruction waits for its thread, which uses the
    // store and both providers until it has dropped every pairing.
    connectionManager_.reset();
    configurationStore_.reset();
    viewerProvider_.reset();
    sourceProvider_.reset();
}

void DirectorImpl::reloadConfiguration() {
    if (!connectionManager_)
        return;
    // The replacement pair is built beside the running one. If setStore throws, the two locals are
    // destroyed and the members still hold the old pair.
    auto store = director::openDirectorStore();
    auto configurationStore =
        std::make_unique<DataStoreManager>(&userSettingsRoot_, store.get(), viewerProvider_.get());
    connectionManager_->setStore(configurationStore.get());
    // The old configuration store is released before the old director store, because it reads from
    // it.
    configurationStore_ = std::move(configurationStore);
    directorStore_ = std::move(store);
}

// Other event kinds are only logged.
void DirectorImpl::handle(const sys::EventTemplate<NazoViewerProviderEvent>::Source*,
                          const NazoViewerProviderEvent& event) {
    VX_LOG(sys::Logger::Debug) << "viewer provider event " << event.kind;
    if (event.kind == NazoViewerProviderEvent::RotationOrContentHintChanged)
        connectionManager_->saveConnections();
}

std::unique_ptr<Director> createDisplayDirector(std::int32_t viewerLimit,
                                                sys::PowerChangeNotifierHub* powerHub,
                                                sys::MessageQueue* messageQueue) {
    return std::make_unique<DirectorImpl>(viewerLimit, powerHub, messageQueue,
                                          coreDisplayComponents());
}

} // namespace vx::tk::posixvxm
