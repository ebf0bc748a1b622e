#pragma once
// The base of an add-on client: keeps the connection to the add-on library in step with the
// loader, subscribes to the product ids it has factories for, keeps one display object per
// display of those ids and routes the library's notifications and panel settings to them.
//
// One thread: the thread that calls pump(), inside which the library runs the callbacks.

#include "monitor-tools/annex/ApiDllLoader.h"
#include "monitor-tools/annex/Nazo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vx::annex {

class Annex {
public:
    // Builds the display object for a display, or answers null to decline it.
    using NazoFactory = std::function<std::unique_ptr<Nazo>(NazoDisplay display)>;

    Annex() = default;
    // Disconnects whatever the state.
    virtual ~Annex();
    Annex(const Annex&) = delete;
    Annex& operator=(const Annex&) = delete;

    // One pass of the client's loop: polls the loader, connects or disconnects when its state
    // changed, pumps the library's messages and ticks the display objects.
    void pump(std::uint32_t timeoutMs);

    // The display objects in the order of their display handles.
    std::vector<Nazo*> nazos() const;

    // The library's callbacks; the cookie is the Annex.
    static void onNotification(VX_COOKIE cookie, std::uint32_t kind, NazoDisplay display,
                               std::uint32_t extra);
    static void onPanelSettingsReport(VX_COOKIE cookie, NazoDisplay display,
                                      const PanelSettings* settings);

protected:
    virtual std::unique_ptr<Nazo> createNazo(NazoDisplay display);
    virtual bool subscribePids();
    virtual bool unsubscribePids();

    // Filled by the derived class's constructor.
    std::map<std::uint32_t, NazoFactory> factories_;

private:
    void connect();
    void disconnect();
    void addNazo(NazoDisplay display);
    void clearNazos();
    std::vector<std::uint32_t> subscribedPids() const;
    void handleNotification(std::uint32_t kind, NazoDisplay display, std::uint32_t extra);
    void handlePanelSettings(NazoDisplay display, const PanelSettings& settings);

    ApiDllLoadState loadState_ = ApiLoadPending;
    std::map<NazoDisplay, std::unique_ptr<Nazo>> nazos_;
};

} // namespace vx::annex
