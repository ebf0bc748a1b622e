/*
 * Fills each slot of the add-on library's function table with a built-in answer, so that a caller
 * can go through the table without asking whether the library is there. A dummy first runs
 * dummyCheckState, which reports a call made in any other loader state, and then gives its fixed
 * result. Table slots with the same signature share one dummy.
 */
#include "monitor-tools/annex/DummyApi.h"

#include "monitor-tools/annex/ApiDllLoader.h"
#include "monitor-tools/annex/Diagnostics.h"
#include "os/PerformanceCounter.h"

namespace vx::annex {

namespace {

// One dummy per entry type: calling a function through a pointer of another type is not
// defined, whatever the calling convention would allow.
void dummyCheckState() {
    // A failed check only writes a line, so the caller still gets the dummy's answer.
    VX_ANNEX_CHECK(getApiDllLoadState() == DummyApiLoaded);
}

std::int32_t dummyPids(const std::uint32_t*, std::int32_t, std::uint32_t) {
    dummyCheckState();
    return NoApiDll;
}
std::int32_t dummyNotification(NazoDisplayNotification, VX_COOKIE, std::uint32_t) {
    dummyCheckState();
    return NoApiDll;
}
std::int32_t dummyPanelHandler(PanelSettingsHandler, VX_COOKIE) {
    dummyCheckState();
    return NoApiDll;
}
std::int32_t dummyPumpMessages(std::uint32_t timeoutMs, std::uint32_t) {
    dummyCheckState();
    // Blocks the calling thread for the full time-out.
    os::sleepMilliseconds(timeoutMs);
    return NoApiDll;
}
std::int32_t dummyCount() {
    dummyCheckState();
    return NoApiDll;
}
NazoDisplay dummyDisplay(std::int32_t) {
    dummyCheckState();
    return nullptr;
}
std::int32_t dummyOfDisplay(NazoDisplay) {
    dummyCheckState();
    return NoApiDll;
}
std::int32_t dummyDisplayTwoValues(NazoDisplay, std::uint32_t, std::uint32_t) {
    dummyCheckState();
    return NoApiDll;
}
std::int32_t dummyDisplayQuery(NazoDisplay, std::uint32_t, std::uint32_t*) {
    dummyCheckState();
    return NoApiDll;
}
// The record stays as the caller set it up, so only the result tells that nothing was read.
std::int32_t dummyNazoId(NazoDisplay, NazoId*) {
    dummyCheckState();
    return NoApiDll;
}
std::int32_t dummyAdapterId(NazoDisplay, DisplayAdapterId*) {
    dummyCheckState();
    return NoApiDll;
}
std::int32_t dummyMode(NazoDisplay, std::uint32_t, DisplayMode*) {
    dummyCheckState();
    return NoApiDll;
}
std::int32_t dummyEnableOsd(NazoDisplay, std::uint32_t) {
    dummyCheckState();
    return NoApiDll;
}
std::int32_t dummyUIString(NazoDisplay, std::uint32_t, std::uint32_t, char16_t*) {
    dummyCheckState();
    return NoApiDll;
}
std::int32_t dummyMonitorId(NazoDisplay, MonitorId*) {
    dummyCheckState();
    return NoApiDll;
}

// The entries go by position and must keep the member order of AnnexApiTable; the compiler does
// not notice two swapped entries of the same type.
const AnnexApiTable dummyTable = {
    dummyPids,
    dummyPids,
    dummyNotification,
    dummyNotification,
    dummyPanelHandler,
    dummyPanelHandler,
    dummyPumpMessages,
    dummyCount,
    dummyDisplay,
    dummyOfDisplay,
    dummyDisplayTwoValues,
    dummyDisplayTwoValues,
    dummyDisplayQuery,
    dummyNazoId,
    dummyAdapterId,
    dummyMode,
    dummyEnableOsd,
    dummyDisplayTwoValues,
    dummyUIString,
    dummyMonitorId,
    dummyDisplayQuery,
    dummyDisplayQuery,
};

} // namespace

const AnnexApiTable& dummyApiTable() {
    return dummyTable;
}

} // namespace vx::annex
