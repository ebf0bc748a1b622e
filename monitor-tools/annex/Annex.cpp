/*
 * Keeps one Nazo object for each connected display it has a factory for, while the API library is
 * loaded. The owner calls pump repeatedly: it follows the library's load state, connects when the
 * library appears, pumps its messages and ticks the objects. The library reports back through two
 * static callbacks, which find the instance by the cookie given at registration and update or
 * consult the map of objects. Disconnecting drops the objects first and then takes back the
 * registrations.
 */
#include "monitor-tools/annex/Annex.h"

#include "monitor-tools/annex/AnnexCalls.h"
#include "monitor-tools/annex/AnnexText.h"
#include "monitor-tools/annex/Diagnostics.h"

namespace vx::annex {

// The library holds this object's address as its cookie, so the registrations must end before the
// object does.
Annex::~Annex() {
    disconnect();
}

void Annex::pump(std::uint32_t timeoutMs) {
    // The earlier state is kept so that connect runs only on the change to loaded, not on each
    // pump.
    const ApiDllLoadState before = loadState_;
    pollApiDll();
    loadState_ = getApiDllLoadState();
    if (before != ApiLoaded && loadState_ == ApiLoaded) {
        diagnostics() << "Connecting to AnnexApi" << std::endl;
        connect();
    }
    if (loadState_ != ApiLoaded)
        return;
    const std::int32_t result = vxPumpMessages(timeoutMs, 0);
    if (VX_FAILED(result)) {
        diagnostics() << "Pump messages failed: " << result << std::endl;
        return;
    }
    // The state is read again because an unload notification may have requested the unload since
    // the first reading.
    if (getApiDllLoadState() == ApiLoaded) {
        for (auto& [display, nazo] : nazos_)
            nazo->tick();
        return;
    }
    // The library asked its clients to let go during the pump.
    diagnostics() << "Disconnecting from AnnexApi" << std::endl;
    disconnect();
    // Stores the state after letting go, so that a later load counts as a change and connects
    // again.
    loadState_ = getApiDllLoadState();
}

// The pointers stay owned by the map and are valid only until their display disconnects or the map
// is cleared.
std::vector<Nazo*> Annex::nazos() const {
    std::vector<Nazo*> result;
    for (const auto& [display, nazo] : nazos_)
        result.push_back(nazo.get());
    return result;
}

// The cookie is the this pointer that connect registered; a null one is not followed.
void Annex::onNotification(VX_COOKIE cookie, std::uint32_t kind, NazoDisplay display,
                           std::uint32_t extra) {
    auto* instance = static_cast<Annex*>(cookie);
    VX_ANNEX_CHECK(instance);
    if (instance != nullptr)
        instance->handleNotification(kind, display, extra);
}

void Annex::onPanelSettingsReport(VX_COOKIE cookie, NazoDisplay display,
                                  const PanelSettings* settings) {
    auto* instance = static_cast<Annex*>(cookie);
    VX_ANNEX_CHECK(instance);
    // A report without its record carries nothing to route.
    if (instance != nullptr && settings != nullptr)
        instance->handlePanelSettings(display, *settings);
}

// The display's pid selects the factory. An unknown pid gives null, and addNazo then leaves the
// display out.
std::unique_ptr<Nazo> Annex::createNazo(NazoDisplay display) {
    const NazoId id = getNazoId(display);
    const auto factory = factories_.find(id.pid);
    if (factory == factories_.end()) {
        diagnostics() << "Failed to find NazoId.pid " << id.pid << std::endl;
        return nullptr;
    }
    return factory->second(display);
}

std::vector<std::uint32_t> Annex::subscribedPids() const {
    std::vector<std::uint32_t> pids;
    for (const auto& [pid, factory] : factories_)
        pids.push_back(pid);
    return pids;
}

// Without factories there is nothing to subscribe, and the false answer stops connect before it
// registers a callback.
bool Annex::subscribePids() {
    const std::vector<std::uint32_t> pids = subscribedPids();
    if (pids.empty())
        return false;
    return !VX_FAILED(vxSubscribePids(pids.data(), static_cast<std::int32_t>(pids.size()), 0));
}

bool Annex::unsubscribePids() {
    const std::vector<std::uint32_t> pids = subscribedPids();
    if (pids.empty())
        return false;
    return !VX_FAILED(vxUnSubscribePids(pids.data(), static_cast<std::int32_t>(pids.size()), 0));
}

// Registers in three steps, and a failed step undoes the ones before it, so a failure leaves no
// partial connection behind.
void Annex::connect() {
    if (!subscribePids())
        return;
    if (VX_FAILED(vxRegisterNazoDisplayNotification(&Annex::onNotification, this, 0))) {
        diagnostics() << "Registering the display notification failed" << std::endl;
        unsubscribePids();
        return;
    }
    if (VX_FAILED(vxRegisterPanelSettingsHandler(&Annex::onPanelSettingsReport, this))) {
        diagnostics() << "Registering the panel-settings handler failed" << std::endl;
        vxUnRegisterNazoDisplayNotification(&Annex::onNotification, this, 0);
        unsubscribePids();
    }
}

void Annex::disconnect() {
    clearNazos();
    vxUnRegisterPanelSettingsHandler(&Annex::onPanelSettingsReport, this);
    vxUnRegisterNazoDisplayNotification(&Annex::onNotification, this, 0);
    unsubscribePids();
}

// Assigning would replace an object already there, so the callers first make sure that the display
// is unknown.
void Annex::addNazo(NazoDisplay display) {
    std::unique_ptr<Nazo> nazo = createNazo(display);
    if (nazo == nullptr)
        return;
    diagnostics() << nazo->name() << ": Connected" << std::endl;
    nazos_[display] = std::move(nazo);
}

void Annex::clearNazos() {
    // Taken out of the map before it is deleted, so that nothing it does on its way reaches it
    // through the map.
    auto nazos = std::move(nazos_);
    // A moved-from map has no specified content, so it is emptied explicitly before the objects
    // are deleted.
    nazos_.clear();
    nazos.clear();
}

void Annex::handleNotification(std::uint32_t kind, NazoDisplay display, std::uint32_t extra) {
    switch (kind) {
    case NC_NAZODISPLAY_ADDED:
        // A display that is already known is left alone, so a repeated notification does not build
        // a second object.
        if (nazos_.find(display) == nazos_.end()) {
            std::uint32_t state = 0;
            vxGetExecutionState(display, DisplayCallFlag, &state);
            if (state != NDS_DISCONNECTED)
                addNazo(display);
        }
        break;
    case NC_NAZODISPLAY_CHANGED: {
        std::uint32_t state = 0;
        vxGetExecutionState(display, DisplayCallFlag, &state);
        // An unknown display is added unless disconnected, a known one is removed when
        // disconnected, and otherwise the change is passed to its object.
        const auto known = nazos_.find(display);
        if (known == nazos_.end()) {
            if (state != NDS_DISCONNECTED)
                addNazo(display);
        } else if (state == NDS_DISCONNECTED) {
            diagnostics() << known->second->name() << ": Disconnected" << std::endl;
            // Moved out before the erase, so the object is deleted at the end of this block, when
            // the map no longer holds it.
            std::unique_ptr<Nazo> gone = std::move(known->second);
            nazos_.erase(known);
        } else {
            known->second->onDisplayChanged(kind, extra);
        }
        break;
    }
    case NC_SHUTDOWN:
        diagnostics() << "Manager is disconnecting" << std::endl;
        // Only the objects go; the registrations stay, so a later notification can fill the map
        // again.
        clearNazos();
        break;
    case NC_UNLOADAPI:
        diagnostics() << "AnnexApi.dll is asking annexs to disconnect" << std::endl;
        // Only requests the unload. pump notices the changed state once the message call has
        // returned, and disconnects there.
        RequestUnloadApiDll();
        break;
    default:
        break;
    }
}

// A report for a display without an object is dropped.
void Annex::handlePanelSettings(NazoDisplay display, const PanelSettings& settings) {
    const auto known = nazos_.find(display);
    if (known != nazos_.end())
        known->second->onPanelSettings(settings);
}

} // namespace vx::annex
