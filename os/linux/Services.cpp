/*
 * Plays the Windows service control manager without running anything. Configuration lives in
 * registry keys under ServicesKey; run state, handle counts and recorded requests live in Model.
 * Service handles carry a name, by which calls look the state up again under Model's lock.
 * Starting or controlling a service only changes recorded state, at once or over several status
 * queries. Deletion takes two steps: deleteService marks the service, and closing the last handle
 * removes key and state. The functions at the end let tests install services, set their state and
 * read what was asked of them.
 */
#include "os/Services.h"

#include "os/Error.h"
#include "os/Registry.h"
#include "os/linux/HandleTable.h"
#include "os/linux/ServiceModel.h"
#include "os/linux/SystemRoot.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace vx::os::service {

namespace {

constexpr std::uint32_t ErrorDependentServicesRunning = 1051;
constexpr std::uint32_t ErrorServiceRequestTimeout = 1053;
constexpr std::uint32_t ErrorServiceAlreadyRunning = 1056;
constexpr std::uint32_t ErrorServiceDisabled = 1058;
constexpr std::uint32_t ErrorServiceCannotAcceptCtrl = 1061;
constexpr std::uint32_t ErrorServiceNotActive = 1062;
constexpr std::uint32_t ErrorServiceMarkedForDelete = 1072;
constexpr std::uint32_t ErrorServiceExists = 1073;
// The 32-bit platform's QUERY_SERVICE_CONFIGA, which the installer reads.
constexpr std::uint32_t ConfigRecordSize = 36;

// Ends in a backslash, so a service's name is appended as it is.
const std::string ServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";

// What the model knows of one service beyond its registry key. A state made on first use has no
// handles, no requests and no pending change.
struct RunState {
    linux_backend::services::ModelState state;
    // The state a pending change ends in, and the queries it stays pending for.
    std::uint32_t target = 0;
    // Counted down by queryStatus alone; 0 means that no change is under way.
    int pendingLeft = 0;
    bool markedForDeletion = false;
    // Kept in step by openedService and closeServiceHandle, and decides when a marked service
    // goes.
    int openHandles = 0;
    std::vector<std::string> requests;
    // Counts the queries that were made to fail as well.
    std::uint32_t statusQueries = 0;
};

std::string lower(std::string text) {
    // The parameter is an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Holds the run states of the process. Hold lock while calling of or forget and for as long as the
// returned reference is in use.
class Model {
public:
    static Model& instance() {
        static Model model;
        return model;
    }
    std::mutex lock;
    RunState& of(const std::string& name) {
        // The first use of a name creates its state. The system root is part of the key, so the
        // same service under two roots has two states, and the name is lowered because service
        // names ignore case: "Spooler" and "spooler" are one.
        return states_[linux_backend::systemRoot() + "|" + lower(name)];
    }
    void forget(const std::string& name) {
        // Drops the handle count, the deletion mark and the recorded requests together with the
        // state, and leaves earlier references to it dangling.
        states_.erase(linux_backend::systemRoot() + "|" + lower(name));
    }

private:
    std::map<std::string, RunState> states_;
};

struct ManagerObject : linux_backend::KernelObject {
    std::uint32_t access = 0;
};

// Holds the name and not the state, so a handle goes on working after install or createService has
// replaced the state.
struct ServiceObject : linux_backend::KernelObject {
    std::string name;
    std::uint32_t access = 0;
};

registry::Key machine() {
    return os::registry::hiveKey(os::registry::Hive::LocalMachine);
}

bool readNumber(os::registry::Key key, const char* name, std::uint32_t& number) {
    std::uint32_t size = sizeof(number);
    // A value of another size does not count as a number.
    return os::registry::queryValue(key, name, nullptr, &number, &size) == ErrorSuccess &&
           size == sizeof(number);
}

// A service exists while its key names its type.
bool serviceExists(const std::string& name) {
    os::registry::OwnedKey key;
    if (os::registry::openKey(machine(), ServicesKey + name, os::registry::KeyRead,
                              key.receive()) != 0)
        return false;
    std::uint32_t type = 0;
    return readNumber(key.get(), "Type", type);
}

std::shared_ptr<ServiceObject> serviceOf(ServiceHandle handle) {
    return linux_backend::lookupHandleAs<ServiceObject>(linux_backend::tableHandle(handle));
}

std::shared_ptr<ManagerObject> managerOf(ServiceHandle handle) {
    return linux_backend::lookupHandleAs<ManagerObject>(linux_backend::tableHandle(handle));
}

// The way by which both openService and createService hand out a handle, so that each one is
// counted. It takes Model's lock itself, so the caller must not hold it.
ServiceHandle openedService(const std::string& name, std::uint32_t access) {
    auto object = std::make_shared<ServiceObject>();
    object->name = name;
    object->access = access;
    {
        std::lock_guard guard(Model::instance().lock);
        ++Model::instance().of(name).openHandles;
    }
    return linux_backend::typedHandle<ServiceHandleObject>(
        linux_backend::registerHandle(std::move(object)));
}

// Lets a refusal be written as a single return statement.
bool fail(std::uint32_t error) {
    setLastError(error);
    return false;
}

// Running is reached through ContinuePending from Paused and through StartPending from elsewhere.
std::uint32_t pendingStateFor(std::uint32_t from, std::uint32_t target) {
    if (target == Stopped)
        return StopPending;
    if (target == Paused)
        return PausePending;
    return from == Paused ? ContinuePending : StartPending;
}

// Begins a change: done at once, or pending for the queries the test asked for.
void change(RunState& run, std::uint32_t target) {
    // Without queries to wait for, the pending state is skipped and the next status already shows
    // the target.
    if (run.state.settleQueries == 0) {
        run.state.currentState = target;
        return;
    }
    run.target = target;
    run.pendingLeft = run.state.settleQueries;
    // pendingStateFor needs the state the service is leaving, so it is worked out before the
    // assignment replaces it. With settleQueries 2, a stop shows StopPending on the first query
    // and Stopped on the second.
    run.state.currentState = pendingStateFor(run.state.currentState, target);
}

void fillStatus(const RunState& run, ServiceStatus& status) {
    // Clears what the caller's record held before, so the fields not set here have their defaults.
    status = ServiceStatus{};
    status.serviceType = OwnProcess;
    status.currentState = run.state.currentState;
    status.controlsAccepted = run.state.controlsAccepted;
}

bool isPending(std::uint32_t state) {
    return state == StartPending || state == StopPending || state == ContinuePending ||
           state == PausePending;
}

} // namespace

ServiceHandle openManager(const std::string& database, std::uint32_t access) {
    // An empty name stands for the active database, the only one the model has.
    if (!database.empty() && database != "ServicesActive") {
        setLastError(1065);
        return nullptr;
    }
    auto object = std::make_shared<ManagerObject>();
    object->access = access;
    return linux_backend::typedHandle<ServiceHandleObject>(
        linux_backend::registerHandle(std::move(object)));
}

ServiceHandle openService(ServiceHandle manager, const std::string& name, std::uint32_t access) {
    if (managerOf(manager) == nullptr) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    // A service whose configuration the caller may not read is one it may not open.
    os::registry::OwnedKey key;
    // serviceExists answers false for any key it cannot open, so a denial is looked for first;
    // otherwise it would be reported as a service that does not exist.
    if (os::registry::openKey(machine(), ServicesKey + name, os::registry::KeyRead,
                              key.receive()) == ErrorAccessDenied) {
        setLastError(ErrorAccessDenied);
        return nullptr;
    }
    // A service marked for deletion still opens, because its key stays until the last handle is
    // closed.
    if (!serviceExists(name)) {
        setLastError(ErrorServiceDoesNotExist);
        return nullptr;
    }
    return openedService(name, access);
}

ServiceHandle createService(ServiceHandle manager, const std::wstring& name,
                            const std::wstring& displayName, std::uint32_t access,
                            std::uint32_t serviceType, std::uint32_t startType,
                            std::uint32_t errorControl, const std::wstring& imagePath) {
    const std::shared_ptr<ManagerObject> owner = managerOf(manager);
    if (owner == nullptr) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    // The right must have been asked for when the manager was opened; openManager only records it.
    if ((owner->access & ScManagerCreateService) == 0) {
        setLastError(ErrorAccessDenied);
        return nullptr;
    }
    std::string narrow;
    for (const wchar_t c : name)
        narrow.push_back(static_cast<std::uint32_t>(c) < 128 ? static_cast<char>(c) : '?');
    // A backslash would split the name into nested registry keys.
    if (narrow.empty() || narrow.find('\\') != std::string::npos) {
        setLastError(ErrorInvalidName);
        return nullptr;
    }
    if (serviceExists(narrow)) {
        std::lock_guard guard(Model::instance().lock);
        // A marked service still occupies its name. The separate error tells the caller that the
        // name comes free once the open handles are closed.
        setLastError(Model::instance().of(narrow).markedForDeletion ? ErrorServiceMarkedForDelete
                                                                    : ErrorServiceExists);
        return nullptr;
    }
    os::registry::OwnedKey key;
    if (const std::uint32_t error = os::registry::createKeyWide(
            machine(), std::wstring(ServicesKey.begin(), ServicesKey.end()) + name,
            os::registry::KeyAllAccess, false, key.receive())) {
        setLastError(error);
        return nullptr;
    }
    const auto setNumber = [&](const char* valueName, std::uint32_t number) {
        os::registry::setValue(key.get(), valueName, os::registry::RegDword, &number,
                               sizeof(number));
    };
    const auto setText = [&](const wchar_t* valueName, std::uint32_t type,
                             const std::wstring& text) {
        // Writes each character as two bytes, low byte first, and ends the text with two zero
        // bytes: L"Ab" becomes 41 00 62 00 00 00.
        std::vector<std::uint8_t> bytes;
        for (const wchar_t c : text) {
            bytes.push_back(static_cast<std::uint8_t>(c));
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) >> 8));
        }
        bytes.insert(bytes.end(), {0, 0});
        os::registry::setValueWide(key.get(), valueName, type, bytes.data(),
                                   static_cast<std::uint32_t>(bytes.size()));
    };
    // This value is the one that makes the service exist for serviceExists.
    setNumber("Type", serviceType);
    setNumber("Start", startType);
    setNumber("ErrorControl", errorControl);
    setText(L"ImagePath", os::registry::RegExpandSz, imagePath);
    // Without a display name the value is left out, not written empty.
    if (!displayName.empty())
        setText(L"DisplayName", os::registry::RegSz, displayName);
    {
        std::lock_guard guard(Model::instance().lock);
        // State may remain under this name from an earlier service or from a test's query. It has
        // to go before openedService counts the new handle, or that count would be lost with it.
        Model::instance().forget(narrow);
    }
    return openedService(narrow, access);
}

bool closeServiceHandle(ServiceHandle handle) {
    // Looked up before the handle is closed, since the table no longer finds it afterwards. The
    // pointer keeps the name usable to the end of the function.
    const std::shared_ptr<ServiceObject> service = serviceOf(handle);
    if (!closeHandle(linux_backend::tableHandle(handle)))
        return fail(ErrorInvalidHandle);
    // The handle closed well but was no service, so it was a manager, for which nothing is
    // counted.
    if (service == nullptr)
        return true;
    bool remove = false;
    {
        std::lock_guard guard(Model::instance().lock);
        RunState& run = Model::instance().of(service->name);
        // With two handles on a marked service the first close goes from 2 to 1 and keeps it, and
        // the second reaches 0 and removes it. The count can fall below 0 when install replaced
        // the state while a handle was open, hence the comparison with <=.
        remove = --run.openHandles <= 0 && run.markedForDeletion;
        if (remove)
            Model::instance().forget(service->name);
    }
    // The last handle of a service marked for deletion takes it away.
    if (remove)
        os::registry::deleteTree(machine(), ServicesKey + service->name);
    return true;
}

bool queryStatus(ServiceHandle handle, ServiceStatus& status) {
    const std::shared_ptr<ServiceObject> service = serviceOf(handle);
    if (service == nullptr)
        return fail(ErrorInvalidHandle);
    std::lock_guard guard(Model::instance().lock);
    RunState& run = Model::instance().of(service->name);
    // Counted before the forced failure, so that tests see each attempt on a valid handle. A
    // failed query does not bring a pending change forward.
    ++run.statusQueries;
    if (run.state.failStatusQuery)
        return fail(ErrorAccessDenied);
    // The query that uses up the last count already reports the target. A pending state with
    // nothing left to count, as setState can leave, stays as it is.
    if (isPending(run.state.currentState) && run.pendingLeft > 0 && --run.pendingLeft == 0)
        run.state.currentState = run.target;
    fillStatus(run, status);
    return true;
}

bool queryConfig(ServiceHandle handle, void* buffer, std::uint32_t size,
                 std::uint32_t& bytesNeeded) {
    const std::shared_ptr<ServiceObject> service = serviceOf(handle);
    if (service == nullptr)
        return fail(ErrorInvalidHandle);
    {
        std::lock_guard guard(Model::instance().lock);
        if (Model::instance().of(service->name).state.failConfigQuery)
            return fail(ErrorAccessDenied);
    }
    os::registry::OwnedKey key;
    // A handle can outlive the key; the missing key is then reported as a service that is being
    // deleted, and other errors pass through.
    if (const std::uint32_t error = os::registry::openKey(machine(), ServicesKey + service->name,
                                                          os::registry::KeyRead, key.receive()))
        return fail(error == ErrorFileNotFound ? ErrorServiceMarkedForDelete : error);
    ServiceConfigHead head;
    readNumber(key.get(), "Type", head.serviceType);
    readNumber(key.get(), "Start", head.startType);
    readNumber(key.get(), "ErrorControl", head.errorControl);
    char path[1024] = {};
    // The last byte is held back and the buffer starts zeroed, so the path is terminated whatever
    // the value contains.
    std::uint32_t pathSize = sizeof(path) - 1;
    if (os::registry::queryValue(key.get(), "ImagePath", nullptr, path, &pathSize) != 0)
        pathSize = 0;
    // A stored path may or may not bring its terminator along; strnlen drops it, so that it is
    // counted once below.
    const std::string imagePath(path, strnlen(path, pathSize));
    // The path follows the record and ends in a zero byte: 20 characters need 36 + 20 + 1 = 57
    // bytes. The size is set before the buffer is tested, so a caller can ask with a null buffer
    // first and then allocate.
    bytesNeeded = ConfigRecordSize + static_cast<std::uint32_t>(imagePath.size()) + 1;
    if (buffer == nullptr || size < bytesNeeded)
        return fail(ErrorInsufficientBuffer);
    // Record fields beyond the head read as zero.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, &head, sizeof(head));
    std::memcpy(static_cast<char*>(buffer) + ConfigRecordSize, imagePath.c_str(),
                imagePath.size() + 1);
    return true;
}

std::uint32_t serviceConfigRecordSize() {
    return ConfigRecordSize;
}

bool startService(ServiceHandle handle) {
    const std::shared_ptr<ServiceObject> service = serviceOf(handle);
    if (service == nullptr)
        return fail(ErrorInvalidHandle);
    // Stands when the key cannot be opened, so that a missing key is not taken for a disabled
    // service. The registry is read before Model's lock is taken.
    std::uint32_t startType = DemandStart;
    {
        os::registry::OwnedKey key;
        if (os::registry::openKey(machine(), ServicesKey + service->name, os::registry::KeyRead,
                                  key.receive()) == 0)
            readNumber(key.get(), "Start", startType);
    }
    std::lock_guard guard(Model::instance().lock);
    RunState& run = Model::instance().of(service->name);
    // Recorded before the checks, so that tests also see the starts that are refused.
    run.requests.push_back("start");
    if (run.markedForDeletion)
        return fail(ErrorServiceMarkedForDelete);
    if (startType == Disabled)
        return fail(ErrorServiceDisabled);
    // An error chosen by the test comes after the deletion mark and the disabled start type, but
    // before the current state is looked at.
    if (run.state.startError != 0)
        return fail(run.state.startError);
    // Only a stopped service can start. One in the middle of a change answers with a timeout; a
    // running or paused one is already running.
    if (run.state.currentState != Stopped)
        return fail(isPending(run.state.currentState) ? ErrorServiceRequestTimeout
                                                      : ErrorServiceAlreadyRunning);
    change(run, Running);
    return true;
}

bool controlService(ServiceHandle handle, std::uint32_t control, ServiceStatus& status) {
    const std::shared_ptr<ServiceObject> service = serviceOf(handle);
    if (service == nullptr)
        return fail(ErrorInvalidHandle);
    std::lock_guard guard(Model::instance().lock);
    RunState& run = Model::instance().of(service->name);
    // Recorded with the control's number, whether or not the control is then carried out.
    run.requests.push_back("control " + std::to_string(control));
    // Filled before the checks, so that a refused control still returns the current status.
    fillStatus(run, status);
    if (run.state.controlError != 0)
        return fail(run.state.controlError);
    if (run.state.currentState == Stopped && control != ControlStop)
        return fail(ErrorServiceNotActive);
    // While a change is pending no control is taken, and asking again does not help it along: only
    // queryStatus counts it down.
    if (isPending(run.state.currentState))
        return fail(ErrorServiceCannotAcceptCtrl);
    switch (control) {
    case ControlStop:
        if (run.state.currentState == Stopped)
            return fail(ErrorServiceNotActive);
        // The dependents must be stopped first. This is tested before controlsAccepted, so a
        // service that fails both tests reports its dependents.
        if (!run.state.runningDependents.empty())
            return fail(ErrorDependentServicesRunning);
        if ((run.state.controlsAccepted & AcceptStop) == 0)
            return fail(ErrorServiceCannotAcceptCtrl);
        change(run, Stopped);
        break;
    case ControlPause:
    case ControlContinue:
        if ((run.state.controlsAccepted & AcceptPauseContinue) == 0)
            return fail(ErrorServiceCannotAcceptCtrl);
        // Pausing and continuing share one accept bit and differ only in the state they lead to.
        change(run, control == ControlPause ? Paused : Running);
        break;
    default:
        return fail(ErrorInvalidParameter);
    }
    // Filled again because change has altered the state; the caller sees the pending state, or the
    // target when nothing is pending.
    fillStatus(run, status);
    return true;
}

// Only marks the service. The handle used here is itself open, so the key stays at least until
// that handle is closed, and the service can still be queried meanwhile.
bool deleteService(ServiceHandle handle) {
    const std::shared_ptr<ServiceObject> service = serviceOf(handle);
    if (service == nullptr)
        return fail(ErrorInvalidHandle);
    {
        std::lock_guard guard(Model::instance().lock);
        RunState& run = Model::instance().of(service->name);
        if (run.markedForDeletion)
            return fail(ErrorServiceMarkedForDelete);
        // This mark is what closeServiceHandle and createService go by; the registry value below
        // shows it to readers of the key.
        run.markedForDeletion = true;
    }
    os::registry::OwnedKey key;
    if (os::registry::openKey(machine(), ServicesKey + service->name, os::registry::KeyAllAccess,
                              key.receive()) == 0) {
        const std::uint32_t one = 1;
        os::registry::setValue(key.get(), "DeleteFlag", os::registry::RegDword, &one, sizeof(one));
    }
    return true;
}

} // namespace vx::os::service

namespace vx::os::linux_backend::services {

using service::Model;

// Sets a service up directly in the registry, without a manager handle or access checks, and
// overwrites the values of one that is there.
void install(const std::string& name, std::uint32_t startType, const ModelState& state) {
    os::registry::OwnedKey key;
    os::registry::createKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                            service::ServicesKey + name, os::registry::KeyAllAccess, false,
                            key.receive());
    const std::uint32_t type = service::OwnProcess;
    const std::uint32_t errorControl = service::ErrorNormal;
    os::registry::setValue(key.get(), "Type", os::registry::RegDword, &type, sizeof(type));
    os::registry::setValue(key.get(), "Start", os::registry::RegDword, &startType,
                           sizeof(startType));
    os::registry::setValue(key.get(), "ErrorControl", os::registry::RegDword, &errorControl,
                           sizeof(errorControl));
    const std::string imagePath = "C:\\Windows\\System32\\" + name + ".exe";
    // The size includes the terminator, which queryConfig strips again.
    os::registry::setValue(key.get(), "ImagePath", os::registry::RegExpandSz, imagePath.c_str(),
                           static_cast<std::uint32_t>(imagePath.size() + 1));
    std::lock_guard guard(Model::instance().lock);
    // Starts from a clean record, so requests, counts and a deletion mark from an earlier test do
    // not carry over.
    Model::instance().forget(name);
    Model::instance().of(name).state = state;
}

void setState(const std::string& name, const ModelState& state) {
    std::lock_guard guard(Model::instance().lock);
    service::RunState& run = Model::instance().of(name);
    run.state = state;
    // Ends any change under way, or the next queries could replace the state just set with the old
    // target. A pending state set here therefore lasts until setState or install is called again.
    run.pendingLeft = 0;
}

std::vector<std::string> requests(const std::string& name) {
    std::lock_guard guard(Model::instance().lock);
    // Returns a copy made under the lock. A name not used before gives an empty list.
    return Model::instance().of(name).requests;
}

std::uint32_t statusQueries(const std::string& name) {
    std::lock_guard guard(Model::instance().lock);
    return Model::instance().of(name).statusQueries;
}

} // namespace vx::os::linux_backend::services
