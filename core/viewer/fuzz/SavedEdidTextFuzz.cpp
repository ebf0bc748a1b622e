// The saved EDID of an output as the settings store gives it (hexadecimal text), taken over by
// the EDID source and then read as the monitor information reads an EDID.

#include "core/sys/fuzz/FuzzSupport.h"
#include "core/viewer/monitor/MonitorInfoCommon.h"
#include "core/viewer/tests/ViewerDoubles.h"

#include <cstdlib>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sys::fuzz::prepareInput();
    viewer::nazo::test::FakeNazoControl control;
    control.edidAnswers = {sys::Edid()};
    control.timings.offered = {sys::VideoTiming(1920, 1080, 60)};
    viewer::nazo::test::MemoryStore settings;
    settings.seed("ForceLastEdid", "true");
    static_cast<viewer::nazo::test::MemoryStore*>(settings.child("Edid", true))
        ->seed(control.name, std::string(sys::fuzz::textOf(data, size)));

    viewer::nazo::MonitorEdidSource source(control, &settings);
    sys::Edid edid;
    if (source.fetchEdid(edid) && (edid.length() * 2 != size || edid.length() > sys::edidCapacity))
        std::abort();

    const auto info = viewer::nazo::createEdidExposingMonitorInfo(control, &settings, [](auto&) {});
    const auto capabilities = info->capabilities();
    info->setMode(capabilities->preferredMode());
    (void)info->monitorSpec();
    (void)source.dumpFileName(edid);
    return 0;
}
