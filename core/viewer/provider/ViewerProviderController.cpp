/*
 * Puts each request into a record on the caller's stack and blocks until the provider thread has
 * filled in the answer. The query methods differ in the input fields they set and the output
 * fields they read back; run holds what they share, namely the lock, the two waits and the rethrow
 * of a failure. Events come the other way, from the engine through the handle overloads to the
 * listeners, while a Suspend is turned into a command of its own. The factory function at the end
 * puts the engine's collaborators together and checks the ones that cannot be left out.
 */
#include "core/viewer/provider/ViewerProviderController.h"

#include "core/sys/errors/Exceptions.h"
#include "core/viewer/provider/NazoViewerInterface.h"

namespace vx::viewer::nazo {

namespace {
// Both the null-pointer exception and the not-held exception carry this code, so a caller tells
// them apart by exception type.
constexpr std::uint32_t viewerError = 0x80010002;
constexpr std::uint32_t waitSlice = 200000;
// A call that takes longer is logged once, so that a provider held up shows which call waits.
constexpr std::uint32_t slowCallUs = 5000000;

// Callers fill in just the fields their kind uses and leave the others at the record's initial
// values. DescribeViewer depends on that: the engine takes a null queriedViewer as a request to
// search by text.
ViewerProviderCommand commandOf(std::int32_t kind) {
    ViewerProviderCommand command;
    command.kind = kind;
    return command;
}
} // namespace

// The engine, and with it the viewer manager, is built in the base initializer. If the manager
// cannot be made, the exception leaves before the body has registered a single handler.
ViewerProviderController::ViewerProviderController(ViewerManagerFactory& managerFactory)
    : sys::Identity("ViewerProvider", nullptr), sys::Logger::Logged("ViewerProvider"),
      ViewerProviderThreadEngine::Controller(
          std::make_unique<ViewerProviderEngine>(managerFactory)) {
    ViewerProviderEngine& engine = providerEngine();
    // The engine inherits a separate Source for each event type, so the call has to name the base
    // it means; a plain addHandler would be ambiguous.
    engine.sys::EventTemplate<dez::ViewerProviderEvent>::Source::addHandler(this);
    engine.sys::EventTemplate<NazoViewerProviderEvent>::Source::addHandler(this);
    engine.sys::EventTemplate<NazoViewerEvent>::Source::addHandler(this);
    engine.sys::EventTemplate<sys::PowerChangeEvent>::Source::addHandler(this);
    engine.release();
}

// The handlers go before the engine is stopped, so that an event raised during the shutdown does
// not reach an object that is being torn down.
ViewerProviderController::~ViewerProviderController() {
    ViewerProviderEngine& engine = providerEngine();
    engine.sys::EventTemplate<dez::ViewerProviderEvent>::Source::removeHandler(this);
    engine.sys::EventTemplate<NazoViewerProviderEvent>::Source::removeHandler(this);
    engine.sys::EventTemplate<NazoViewerEvent>::Source::removeHandler(this);
    engine.sys::EventTemplate<sys::PowerChangeEvent>::Source::removeHandler(this);
    VX_LOG(sys::Logger::Verbose) << "Stopping";
    // No caller may be left by now. The call lock is not held here: releasing the engine takes
    // the locks of the power sources, which a Suspend holds while it waits for the call lock.
    ViewerProviderCommand* stop = &engine.stopRecord();
    // The engine answers this kind by setting its state to Stopping, which ends its loops.
    stop->kind = ViewerProviderCommand::Stop;
    stopEngine(stop);
}

// The downcast holds because the constructor gives the base class a ViewerProviderEngine and no
// other type.
ViewerProviderEngine& ViewerProviderController::providerEngine() {
    return static_cast<ViewerProviderEngine&>(engine());
}

// Since callLock_ admits one caller at a time, an empty control queue means that this very command
// is finished. The engine takes a record off the queue after execute has returned or its exception
// has been stored, so the output fields are complete when the second wait ends.
void ViewerProviderController::run(ViewerProviderCommand& command) {
    {
        // The command lives in this frame and the engine writes its answer into it: the call
        // returns only once the engine has carried it out. The engine's own waits are bounded
        // (the update engines' synchronous calls, the windows'), so this one is too.
        sys::ScopedLock lock(callLock_);
        // The first attempt is bounded just so that a hold-up gets into the log (5000000 / 1000 is
        // reported as 5000 ms); the second has no limit, because callers have no result that would
        // mean "too slow".
        if (!sendCommand(&command, slowCallUs, waitSlice)) {
            VX_LOG(sys::Logger::Error) << "command " << command.kind << " not queued in "
                                       << slowCallUs / 1000 << " ms: the provider is held up";
            sendCommand(&command, sys::WaitForever, waitSlice);
        }
        if (!waitControlFifoEmpty(slowCallUs, waitSlice)) {
            VX_LOG(sys::Logger::Error) << "command " << command.kind << " not carried out in "
                                       << slowCallUs / 1000 << " ms: the provider is held up";
            waitControlFifoEmpty(sys::WaitForever, waitSlice);
        }
    }
    // Rethrown after the lock is released, so the next caller need not wait for this one to
    // unwind. The stored pointer keeps the original type, and the caller catches what was thrown
    // on the provider thread.
    if (command.error)
        std::rethrow_exception(command.error);
}

// A null has to be stopped on this side: sent with DescribeViewer it would be taken for a search
// by an empty text and not for a mistake.
void ViewerProviderController::requireViewer(const dez::IConfigurableViewer* viewer,
                                             const char* operation) const {
    if (viewer != nullptr)
        return;
    VX_LOG(sys::Logger::Error) << operation << " without a viewer";
    throw sys::StringException(viewerError, "Null pointer");
}

// The record has no common sign for a missing viewer, so each caller passes its own test: an empty
// name, a null result or notFound. The test comes after run because only the manager knows which
// viewers are held.
void ViewerProviderController::requireResult(bool found, const char* operation) const {
    if (found)
        return;
    VX_LOG(sys::Logger::Error) << operation << ": the viewer is not held";
    throw sys::MessageException(viewerError);
}

dez::IConfigurableViewer*
ViewerProviderController::acquireViewer(const dez::Configuration& configuration) {
    VX_LOG(sys::Logger::Verbose) << "acquireViewer";
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::AcquireViewer);
    // The record borrows the caller's object; no copy is needed, as run does not return before the
    // engine is done with it.
    command.configuration = &configuration;
    run(command);
    return command.acquiredViewer;
}

void ViewerProviderController::releaseViewer(dez::IConfigurableViewer* viewer) {
    VX_LOG(sys::Logger::Verbose) << "releaseViewer";
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::ReleaseViewer);
    // The field that carries the answer of AcquireViewer is the input here.
    command.acquiredViewer = viewer;
    run(command);
}

std::vector<std::string> ViewerProviderController::availableViewers() {
    VX_LOG(sys::Logger::Verbose) << "availableViewers";
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::AvailableViewers);
    run(command);
    return command.texts;
}

// Takes no lock and sends no command, because the handle is the viewer's own address.
// viewerInterface casts it back to this same pointer type, which a round trip through void
// requires.
const void* ViewerProviderController::viewerHandle(dez::IConfigurableViewer* viewer) {
    VX_LOG(sys::Logger::Verbose) << "viewerHandle";
    return viewer;
}

ViewerDescription ViewerProviderController::describeViewer(const dez::IConfigurableViewer* viewer) {
    requireViewer(viewer, "describeViewer");
    VX_LOG(sys::Logger::Verbose) << "describeViewer";
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::DescribeViewer);
    command.queriedViewer = viewer;
    run(command);
    requireResult(!command.description.name.empty(), "describeViewer");
    return command.description;
}

// Leaves queriedViewer null to select the search by text. There is no requireResult, since
// viewerInformation and deviceDescription carry on with a default description.
ViewerDescription ViewerProviderController::describeViewerByName(const std::string& description) {
    VX_LOG(sys::Logger::Verbose) << "describeViewerByName";
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::DescribeViewer);
    command.descriptionText = description;
    run(command);
    return command.description;
}

std::int32_t ViewerProviderController::getViewerRotation(const dez::IConfigurableViewer* viewer) {
    requireViewer(viewer, "getViewerRotation");
    VX_LOG(sys::Logger::Verbose) << "getViewerRotation";
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::GetViewerRotation);
    command.queriedViewer = viewer;
    run(command);
    // Absence is reported apart from intResult, so no rotation value has to be set aside to mean
    // "not held".
    requireResult(!command.notFound, "getViewerRotation");
    return command.intResult;
}

std::int32_t
ViewerProviderController::getViewerRequestedRotation(const dez::IConfigurableViewer* viewer) {
    requireViewer(viewer, "getViewerRequestedRotation");
    VX_LOG(sys::Logger::Verbose) << "getViewerRequestedRotation";
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::GetViewerRequestedRotation);
    command.queriedViewer = viewer;
    run(command);
    requireResult(!command.notFound, "getViewerRequestedRotation");
    return command.intResult;
}

std::shared_ptr<dez::IViewerCapabilities>
ViewerProviderController::getViewerCapabilities(const dez::IConfigurableViewer* viewer) {
    requireViewer(viewer, "getViewerCapabilities");
    VX_LOG(sys::Logger::Verbose) << "getViewerCapabilities";
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::GetViewerCapabilities);
    command.queriedViewer = viewer;
    run(command);
    requireResult(command.capabilities != nullptr, "getViewerCapabilities");
    return command.capabilities;
}

std::unique_ptr<ViewerConfiguration>
ViewerProviderController::createViewerConfiguration(const dez::IConfigurableViewer* viewer) {
    requireViewer(viewer, "createViewerConfiguration");
    VX_LOG(sys::Logger::Verbose) << "createViewerConfiguration";
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::CreateViewerConfiguration);
    command.queriedViewer = viewer;
    run(command);
    requireResult(command.createdConfiguration != nullptr, "createViewerConfiguration");
    // A member of a local object is not moved implicitly on return, and a unique_ptr cannot be
    // copied, hence the explicit move.
    return std::move(command.createdConfiguration);
}

void ViewerProviderController::applyViewerConfiguration(
    const dez::IConfigurableViewer* viewer, const ViewerConfigurationBase& configuration) {
    requireViewer(viewer, "applyViewerConfiguration");
    VX_LOG(sys::Logger::Debug) << "applyViewerConfiguration";
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::ApplyViewerConfiguration);
    command.queriedViewer = viewer;
    // The provider thread reads the caller's object through this pointer, so no other thread may
    // change it until the call returns.
    command.appliedConfiguration = &configuration;
    run(command);
    requireResult(!command.notFound, "applyViewerConfiguration");
}

std::vector<std::string> ViewerProviderController::acquiredViewers() {
    VX_LOG(sys::Logger::Verbose) << "acquiredViewers";
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::AcquiredViewers);
    run(command);
    return command.texts;
}

tk::posixvxm::ViewerInformation
ViewerProviderController::viewerInformation(const std::string& viewerName) {
    const ViewerDescription description = describeViewerByName(viewerName);
    tk::posixvxm::ViewerInformation information;
    information.pid = static_cast<std::uint32_t>(description.productId);
    // Tells the reader whether the two monitor texts mean anything: they are filled in for a valid
    // monitor and otherwise keep their initial values.
    information.monitorValid = description.monitor.isValid();
    if (information.monitorValid) {
        information.monitorIdentity = description.monitor.idText();
        information.monitorHardwareId = description.monitor.productText();
    }
    information.name = description.name;
    return information;
}

tk::posixvxm::DeviceDescription
ViewerProviderController::deviceDescription(const std::string& connectionName) {
    const ViewerDescription description = describeViewerByName(connectionName);
    tk::posixvxm::DeviceDescription device;
    // When no viewer matches, the identifier is still produced by parsing the connection name and
    // writing it out again; the other two fields then come from the default description.
    device.identifier =
        description.name.empty() ? NazoId::fromString(connectionName).toString() : description.name;
    device.announcementValue = static_cast<std::uint32_t>(description.productId);
    device.arrival = description.arrival;
    return device;
}

std::shared_ptr<tk::posixvxm::INazoViewerInterface>
ViewerProviderController::viewerInterface(const void* viewerHandle) {
    if (viewerHandle == nullptr)
        return nullptr;
    // The handle is what viewerHandle gave: the viewer as the framework holds it. It is only
    // compared here; the manager looks it up on its own thread, where the viewer cannot go.
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::FindViewer);
    command.queriedViewer = static_cast<const dez::IConfigurableViewer*>(viewerHandle);
    run(command);
    if (command.foundViewer == nullptr)
        return nullptr;
    // The flag is the viewer's isPersistentDisplay, read in the same command as the lookup so that
    // both belong to the same moment. A handle the manager does not know has already given null
    // above, where the query methods would throw.
    return std::make_shared<NazoViewerInterfaceImpl>(*this, command.queriedViewer,
                                                     command.foundViewer, command.flag);
}

// The block stays the caller's memory and must hold length bytes for the whole call, because the
// provider thread works on it in place. A viewer that is gone is logged, while a refusal by the
// monitor shows only in the result.
bool ViewerProviderController::ddcCi(const dez::IConfigurableViewer* viewer, bool write,
                                     std::uint8_t* block, std::uint8_t length) {
    ViewerProviderCommand command =
        commandOf(write ? ViewerProviderCommand::DdcCiWrite : ViewerProviderCommand::DdcCiRead);
    command.queriedViewer = viewer;
    command.ddcBlock = block;
    command.ddcLength = length;
    run(command);
    if (command.notFound)
        VX_LOG(sys::Logger::Info) << "DDC/CI of a viewer that is no longer held refused";
    return command.flag;
}

// Unlike createViewerConfiguration, this asks nothing of the manager: it starts from the name
// alone and runs on the calling thread.
std::unique_ptr<tk::posixvxm::ViewerConfiguration>
ViewerProviderController::newViewerConfiguration(const std::string& viewerName) {
    return std::make_unique<ViewerConfiguration>(viewerName);
}

void ViewerProviderController::handle(const sys::EventTemplate<dez::ViewerProviderEvent>::Source*,
                                      const dez::ViewerProviderEvent& event) {
    sys::EventTemplate<dez::ViewerProviderEvent>::Source::notify(event);
}

// Listeners for this type register through nazoEvents(), so the member notifies them and not an
// inherited Source.
void ViewerProviderController::handle(const sys::EventTemplate<NazoViewerProviderEvent>::Source*,
                                      const NazoViewerProviderEvent& event) {
    nazoEvents_.notify(event);
}

void ViewerProviderController::handle(const sys::EventTemplate<NazoViewerEvent>::Source*,
                                      const NazoViewerEvent& event) {
    sys::EventTemplate<NazoViewerEvent>::Source::notify(event);
}

// Takes the same route as any other call, callLock_ included, so a suspend waits for a command
// already under way before its own is queued. A failure in the manager is rethrown here, on the
// thread that raised the event.
void ViewerProviderController::handle(const sys::EventTemplate<sys::PowerChangeEvent>::Source*,
                                      const sys::PowerChangeEvent& event) {
    if (event.type != sys::PowerChangeEvent::Suspend)
        return;
    ViewerProviderCommand command = commandOf(ViewerProviderCommand::PowerChange);
    command.powerEvent = event;
    run(command);
}

std::unique_ptr<ViewerProviderController> createViewerProvider(const ViewerProviderParameters& p) {
    // These four are dereferenced below and so must be present; the store pointers default to null
    // and are passed on as they are.
    if (p.controls == nullptr || p.locator == nullptr || p.powerControl == nullptr ||
        p.powerSource == nullptr)
        throw sys::InternalError("The viewer provider needs the device manager and power events",
                                 0);
    auto policies =
        std::make_unique<NazoMissingPolicyFactory>(p.persistentDisplayStore, p.deviceStore);
    auto viewers =
        std::make_unique<VxmNazoViewerFactory>(*p.controls, p.osDoesNotSupportRotatedResolutions,
                                               p.viewerStore, std::move(policies), p.modeFilter);
    // A local is enough: the engine calls create on it during construction, and neither engine nor
    // controller keeps a reference.
    NazoViewerManagerFactory managers(*p.locator, *p.powerControl, *p.powerSource, p.managerStore,
                                      p.forceDisplaysOn, std::move(viewers), p.viewerLimit);
    return std::make_unique<ViewerProviderController>(managers);
}

} // namespace vx::viewer::nazo
