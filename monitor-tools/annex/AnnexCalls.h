/*
 * Forwards each add-on library call to the function now in the table that annexApi() returns, and
 * hands its answer back unchanged. The table is looked up anew on every call, so calls follow the
 * loader as it switches between the library and the dummies; a saved entry pointer would not.
 * Nothing is remembered here, so what a caller sets up through one table is not replayed into the
 * next. Callers need no test for a loaded library, but must be ready for NoApiDll, which VX_FAILED
 * counts as failure.
 */
#pragma once
// The add-on library's entries as plain calls, through the entries that the process's loader
// has bound (the real library or its dummies).

#include "monitor-tools/annex/ApiDllLoader.h"

namespace vx::annex {

// A subscription made while the dummies are bound is not passed on when the library loads, so it
// has to be made once the state is ApiLoaded.
inline std::int32_t vxSubscribePids(const std::uint32_t* pids, std::int32_t count,
                                    std::uint32_t flags) {
    return annexApi().vxSubscribePids(pids, count, flags);
}
inline std::int32_t vxUnSubscribePids(const std::uint32_t* pids, std::int32_t count,
                                      std::uint32_t flags) {
    return annexApi().vxUnSubscribePids(pids, count, flags);
}
inline std::int32_t vxRegisterNazoDisplayNotification(NazoDisplayNotification callback,
                                                      VX_COOKIE cookie, std::uint32_t flags) {
    return annexApi().vxRegisterNazoDisplayNotification(callback, cookie, flags);
}
// To reach the library this has to run before poll() frees it, at the latest from onApiUnload();
// after that the call lands on the dummies.
inline std::int32_t vxUnRegisterNazoDisplayNotification(NazoDisplayNotification callback,
                                                        VX_COOKIE cookie, std::uint32_t flags) {
    return annexApi().vxUnRegisterNazoDisplayNotification(callback, cookie, flags);
}
inline std::int32_t vxRegisterPanelSettingsHandler(PanelSettingsHandler callback,
                                                   VX_COOKIE cookie) {
    return annexApi().vxRegisterPanelSettingsHandler(callback, cookie);
}
inline std::int32_t vxUnRegisterPanelSettingsHandler(PanelSettingsHandler callback,
                                                     VX_COOKIE cookie) {
    return annexApi().vxUnRegisterPanelSettingsHandler(callback, cookie);
}
// The registered callbacks run inside this call, with the library's code still on the stack. A
// callback may request an unload, which only changes the state, but must not poll the loader,
// since that could free the library under the running call.
inline std::int32_t vxPumpMessages(std::uint32_t timeoutMs, std::uint32_t flags) {
    return annexApi().vxPumpMessages(timeoutMs, flags);
}
// The answer is signed and may be a failure: with -8, a loop from a signed index 0 up to the count
// simply does not run.
inline std::int32_t vxGetNazoDisplayCount() {
    return annexApi().vxGetNazoDisplayCount();
}
inline NazoDisplay vxGetNazoDisplay(std::int32_t index) {
    return annexApi().vxGetNazoDisplay(index);
}
inline std::int32_t vxRequestPanelProperties(NazoDisplay display) {
    return annexApi().vxRequestPanelProperties(display);
}
inline std::int32_t vxSetPanelProperty(NazoDisplay display, std::uint32_t property,
                                       std::uint32_t value) {
    return annexApi().vxSetPanelProperty(display, property, value);
}
inline std::int32_t vxSetRotation(NazoDisplay display, std::uint32_t flags,
                                  std::uint32_t rotation) {
    return annexApi().vxSetRotation(display, flags, rotation);
}
inline std::int32_t vxGetExecutionState(NazoDisplay display, std::uint32_t flags,
                                        std::uint32_t* state) {
    return annexApi().vxGetExecutionState(display, flags, state);
}
inline std::int32_t vxGetNazoID(NazoDisplay display, NazoId* id) {
    return annexApi().vxGetNazoID(display, id);
}
inline std::int32_t vxGetDisplayAdapterID(NazoDisplay display, DisplayAdapterId* id) {
    return annexApi().vxGetDisplayAdapterID(display, id);
}
inline std::int32_t vxGetCurrentMode(NazoDisplay display, std::uint32_t flags, DisplayMode* mode) {
    return annexApi().vxGetCurrentMode(display, flags, mode);
}
inline std::int32_t vxEnableVextrelOSD(NazoDisplay display, std::uint32_t enable) {
    return annexApi().vxEnableVextrelOSD(display, enable);
}
inline std::int32_t vxGetUIStringInfo(NazoDisplay display, std::uint32_t id, std::uint32_t flags) {
    return annexApi().vxGetUIStringInfo(display, id, flags);
}
inline std::int32_t vxGetUIString(NazoDisplay display, std::uint32_t id, std::uint32_t length,
                                  char16_t* buffer) {
    return annexApi().vxGetUIString(display, id, length, buffer);
}
inline std::int32_t vxGetMonitorID(NazoDisplay display, MonitorId* id) {
    return annexApi().vxGetMonitorID(display, id);
}
inline std::int32_t vxGetActivityType(NazoDisplay display, std::uint32_t flags,
                                      std::uint32_t* type) {
    return annexApi().vxGetActivityType(display, flags, type);
}
inline std::int32_t vxGetRotation(NazoDisplay display, std::uint32_t flags,
                                  std::uint32_t* rotation) {
    return annexApi().vxGetRotation(display, flags, rotation);
}

} // namespace vx::annex
