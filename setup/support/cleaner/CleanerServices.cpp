/*
 * Removes the older software's services and its entry in the display adapters' upper-filter lists.
 * removeServicesAndFilters drives the work: it deletes the stoppable services, then the forced
 * ones, then takes the filter entry out of the control sets, and deletes the filter's own service
 * only if that last step succeeded. removeService opens its target through openIfInstalled, so an
 * absent service counts as already removed while one that cannot be opened counts as a failure.
 * stopOldService stands apart: it stops one service and deletes nothing. Failures to open, stop or
 * delete are logged rather than passed on as exceptions by removeService.
 */
#include "setup/support/cleaner/Cleaner.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/RegistryExceptions.h"
#include "os/Error.h"
#include "setup/support/cleaner/CleanerConfiguration.h"
#include "setup/support/cleaner/DriverStoreFunctions.h"
#include "setup/support/registry/RegistryKeyFactory.h"
#include "setup/support/win32/service/ServiceController.h"

#include <algorithm>
#include <memory>

namespace vx::tk::cleaner {

namespace {

constexpr std::uint32_t ServiceAllAccess = 0xF01FF;
constexpr std::uint32_t AcceptStop = 1;
constexpr std::uint32_t ServiceDoesNotExist = 1060;
// Listing the control sets needs only reading; the class key of each needs reading and setting
// of values. Both in the native view.
constexpr std::uint32_t ListAccess = 0x20019 | 0x100;
constexpr std::uint32_t FilterEditAccess = 0x20019 | 0x0002 | 0x100;
constexpr char DisplayClassKey[] = "\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}";

using sys::win32::service::ServiceController;

// The service's controller; null when it is not installed. Any other failure to open it is
// raised, so that the caller does not take it for an absent service.
std::unique_ptr<ServiceController> openIfInstalled(const std::string& name) {
    try {
        // The full mask lets one controller query, stop and delete the service. An account without
        // those rights therefore fails here, at the opening, and not halfway through a removal.
        return sys::win32::service::openServiceController(name, ServiceAllAccess);
    } catch (const sys::SystemMessageException& error) {
        if (error.getSystemError() == ServiceDoesNotExist)
            return nullptr;
        throw;
    }
}

std::string servicesErrorText(const sys::Exception& error) {
    return sys::toNarrow(error.message());
}

} // namespace

// Gives the caller no result: a service that is absent, cannot be opened or is in a state other
// than Running is left as it is, and a failed stop is only logged.
void Cleaner::stopOldService() {
    std::unique_ptr<ServiceController> service;
    try {
        service = openIfInstalled("vextrelservice");
    } catch (const sys::Exception& error) {
        VX_LOG(sys::Logger::Debug) << "vextrelservice not opened: " << servicesErrorText(error);
        return;
    }
    if (!service || service->state() != sys::win32::service::Running)
        return;
    VX_LOG(sys::Logger::Debug) << "stopping vextrelservice";
    if (service->stop()) {
        VX_LOG(sys::Logger::Debug) << "vextrelservice stopped";
    } else {
        VX_LOG(sys::Logger::Warn) << "vextrelservice not stopped";
    }
}

// True means the service is gone from the caller's point of view: deleted now or not installed to
// begin with. deleteEvenIfNotStopped matters only when a stop was tried and failed; a service that
// accepts no stop is deleted under either setting.
bool Cleaner::removeService(const std::string& name, bool deleteEvenIfNotStopped) {
    std::unique_ptr<ServiceController> service;
    try {
        service = openIfInstalled(name);
    } catch (const sys::Exception& error) {
        // Access denied and the like: the service is there and stays.
        VX_LOG(sys::Logger::Error) << name << " not opened: " << servicesErrorText(error);
        return false;
    }
    if (!service)
        return true;
    // Two flags keep "no stop was tried" apart from "the stop failed". With deleteEvenIfNotStopped
    // false, a service that does not accept a stop (false, false) is deleted, while one whose stop
    // fails (true, false) is kept.
    bool stopRan = false;
    bool stopped = false;
    try {
        if (service->acceptsControls(AcceptStop)) {
            // Set before the call, so that a stop() that throws also counts as a failed stop. If
            // acceptsControls throws instead, the flag stays false and the deletion goes ahead.
            stopRan = true;
            stopped = service->stop();
        }
    } catch (const sys::Exception& error) {
        VX_LOG(sys::Logger::Warn) << name
                                  << ": status not read, not stopped: " << servicesErrorText(error);
    }
    if (stopRan && !stopped && !deleteEvenIfNotStopped) {
        VX_LOG(sys::Logger::Warn) << name << " could not be stopped and is kept";
        return false;
    }
    if (!service->remove()) {
        VX_LOG(sys::Logger::Error) << name << " not deleted";
        return false;
    }
    VX_LOG(sys::Logger::Info) << name << " deleted";
    return true;
}

// True when no control set was left with an unedited list because of a registry error; a missing
// key, value or entry is fine. removeServicesAndFilters relies on this result before it deletes
// the filter's service.
bool Cleaner::removeUpperFilter() {
    using Factory = sys::win32::registry::NarrowRegistryKeyFactory;
    try {
        const Factory lister(ListAccess);
        const auto controlSets = lister.open("HKLM\\System").subKeys()->names();
        // One failed control set turns this false, but the loop goes on, so the remaining sets are
        // still edited.
        bool all = true;
        for (const std::string& controlSet : controlSets) {
            // The substring test takes in both CurrentControlSet and numbered sets such as
            // ControlSet001. The current set is a link to a numbered one, so the same list can
            // come up twice; the second time the entry is already gone and nothing is written.
            if (controlSet.find("ControlSet") == std::string::npos)
                continue;
            VX_LOG(sys::Logger::Debug) << "upper filters of " << controlSet;
            const std::string path = "HKLM\\System\\" + controlSet + DisplayClassKey;
            try {
                const auto key = lister.open(path, FilterEditAccess, nullptr);
                if (!key.hasValue("UpperFilters"))
                    continue;
                const std::vector<std::string> filters = key.value("UpperFilters").asMultiString();
                // A list without the entry is not rewritten, even if it holds duplicates.
                if (std::find(filters.begin(), filters.end(), config::FilterEntry) == filters.end())
                    continue;
                // Every entry of the filter goes (the service goes next, and an adapter whose
                // list still names a missing filter does not start); the rest keeps its order,
                // each filter once.
                std::vector<std::string> kept;
                // For example, with F as the filter's entry, the list A, F, B, A becomes A, B. A
                // list of F alone leaves nothing, and the value is then removed rather than
                // written as an empty list.
                for (const std::string& filter : filters) {
                    if (filter != config::FilterEntry &&
                        std::find(kept.begin(), kept.end(), filter) == kept.end())
                        kept.push_back(filter);
                }
                if (kept.empty())
                    key.value("UpperFilters").remove();
                else
                    key.value("UpperFilters").set(kept);
                VX_LOG(sys::Logger::Debug) << config::FilterEntry << " taken out of " << path;
            } catch (const sys::win32::registry::KeyDoesNotExistException&) {
                // Without the class key there is no list that could name the filter, so this does
                // not count as a failure.
                VX_LOG(sys::Logger::Debug) << controlSet << " has no display class key";
            } catch (const sys::win32::registry::RegistryException& error) {
                VX_LOG(sys::Logger::Warn)
                    << path << ": upper filters not changed: " << errorText(error.getErrorCode());
                all = false;
            }
        }
        return all;
    } catch (const sys::win32::registry::RegistryException& error) {
        VX_LOG(sys::Logger::Warn) << "control sets not listed: " << errorText(error.getErrorCode());
        return false;
    }
}

// The results of the two loops are not used: a service that stays does not hold up the next one.
// Only the filter's service depends on an earlier step.
void Cleaner::removeServicesAndFilters() {
    for (const char* name : config::StoppableServices)
        removeService(name, false);
    for (const char* name : config::ForcedServices)
        removeService(name, true);
    // The filter's service goes only once no display adapter names it any more.
    if (!removeUpperFilter()) {
        VX_LOG(sys::Logger::Warn) << config::FilterService
                                  << " kept: an upper-filter list still names it";
        return;
    }
    removeService(config::FilterService, true);
}

} // namespace vx::tk::cleaner
