/*
 * Drives a core library through a fixed series of calls and prints each step with its result and
 * verdict. runScenario() starts the core, checks calls that must be refused, asks for modes, and
 * plugs in a simulated adapter. It then presents frames to each announced display, unplugs,
 * unloads and starts once more. Report gathers the verdicts into the final answer, while
 * HostMonitors supplies what the core told the host. The steps depend on their order, since later
 * ones rely on the state that earlier ones left.
 */
#include "tools/vxhost/Scenario.h"

#include "tools/vxhost/Descriptors.h"
#include "tools/vxhost/Host.h"
#include "tools/vxhost/HostMonitors.h"
#include "tools/vxhost/SampleMonitor.h"
#include "tools/vxhost/ScriptedDevice.h"

#include <iomanip>
#include <sstream>
#include <string>

namespace vx::host {

namespace scenario {

// The Windows code E_INVALIDARG; the cast is needed because the literal is too large for a signed
// 32-bit value.
constexpr std::int32_t InvalidArgument = static_cast<std::int32_t>(0x80070057u);

// Statuses as numbers, HRESULT failures in hexadecimal.
std::string hresult(std::int32_t value) {
    std::ostringstream text;
    // Small negative statuses such as -22 stay decimal, while 0x80070057 is far below -0xFFFF as a
    // signed number and prints in hexadecimal.
    if (value < -0xFFFF)
        text << "0x" << std::hex << std::uppercase << static_cast<std::uint32_t>(value);
    else
        text << value;
    return text.str();
}

class Report {
public:
    explicit Report(std::ostream& out) : out_(out) {}

    // One step: what was done, what came back, and whether that is what a sound core answers.
    void step(const std::string& what, const std::string& result, bool expected) {
        // setw() holds for the next item only, so each column sets its own. Longer text is not
        // cut; it pushes the rest of the line to the right.
        out_ << "  " << std::left << std::setw(46) << what << std::setw(22) << result
             << (expected ? "ok" : "UNEXPECTED") << "\n";
        // One unexpected step makes the whole run fail, whatever follows.
        allExpected_ = allExpected_ && expected;
    }
    void note(const std::string& text) { out_ << "  " << text << "\n"; }
    bool allExpected() const { return allExpected_; }

private:
    std::ostream& out_;
    bool allExpected_ = true;
};

// Sets a mode on the target, then acquires and presents a buffer for each frame. A failed acquire
// skips that frame and marks the step unexpected, but the loop goes on, so the report shows how
// many got through.
void presentFrames(const Host& host, std::uint32_t target, int frames, Report& report) {
    const std::vector<_MUXCOREDDI_MODE> modes = host.modes(target);
    const std::vector<std::uint8_t> edid = host.edid(target);
    report.note("display " + std::to_string(target) + ": " + std::to_string(modes.size()) +
                " modes, EDID of " + std::to_string(edid.size()) + " bytes");
    // Takes the last mode listed. The small fixed mode is used when the list is empty, so that
    // back() is not called on an empty vector.
    const _MUXCOREDDI_MODE mode = modes.empty() ? _MUXCOREDDI_MODE{1, 1, 60} : modes.back();
    host.entry().ddiSetMode(target, &mode);
    int presented = 0;
    bool allAcquired = true;
    for (int frame = 0; frame < frames; ++frame) {
        std::uint32_t index = 0;
        const std::int32_t acquired = host.entry().ddiAcquireBuffer(target, &index);
        allAcquired = allAcquired && acquired == 0;
        if (acquired != 0)
            continue;
        // One rectangle covers the whole picture, so each present marks everything as changed.
        const _MUXCOREDDI_RECT whole{0, 0, static_cast<std::int32_t>(mode.width),
                                     static_cast<std::int32_t>(mode.height)};
        host.entry().ddiPresentDirtyRects(target, index, &whole, 1);
        ++presented;
    }
    report.step("frames presented to display " + std::to_string(target),
                std::to_string(presented) + " of " + std::to_string(frames), allAcquired);
}

} // namespace scenario

bool runScenario(const CoreLibrary& core, const ScenarioOptions& options, std::ostream& out) {
    using scenario::hresult;
    scenario::Report report(out);
    HostMonitors& monitors = HostMonitors::instance();
    // The monitors are shared by the whole process. Reports left by an earlier run would upset the
    // wait for the first arrival and the check for exactly one removal below.
    monitors.clear();
    // The lambda refers to the local report, so the printer is reset before each return.
    monitors.setPrinter([&report](const std::string& line) { report.note("host: " + line); });
    Host host(core);

    std::int32_t result = host.initialize();
    report.step("muxcoreInitialize", hresult(result), result == 0);
    if (result != 0) {
        monitors.setPrinter(nullptr);
        out << "vxhost: the core did not start\n";
        return false;
    }
    // A second Host on the same core, while the first is still initialised, must be refused with
    // -1.
    Host second(core);
    result = second.initialize();
    report.step("muxcoreInitialize again, without unload", hresult(result) + " (refused)",
                result == -1);

    const std::size_t defaults = host.defaultModes().size();
    report.step("default modes (slot 14)", std::to_string(defaults) + " modes", defaults > 0);
    const std::size_t parsed = host.parseEdid(sampleMonitorEdid()).size();
    report.step("modes of the sample monitor's EDID (slot 13)", std::to_string(parsed) + " modes",
                parsed > 0 && parsed % 2 == 0);
    // Half of a 128-byte EDID block must yield no modes.
    const std::size_t shortParsed = host.parseEdid(std::vector<std::uint8_t>(64, 0)).size();
    report.step("modes of a 64-byte description (slot 13)", std::to_string(shortParsed) + " modes",
                shortParsed == 0);
    // No adapter has been plugged in yet, so the target cannot be known to the core.
    result = host.entry().ddiSetDisplayReady(0xFFFF);
    report.step("display ready for an unknown target (slot 3)", hresult(result),
                result == scenario::InvalidArgument);
    // The argument 1 suspends and 0 resumes. Both results are kept, as the step passes only if
    // both are 0.
    result = host.entry().ddiPowerChanged(1);
    const std::int32_t resumed = host.entry().ddiPowerChanged(0);
    report.step("suspend, then resume (slot 2)", hresult(result) + ", " + hresult(resumed),
                result == 0 && resumed == 0);

    {
        // The block limits the adapter's life: it is removed and its writes are waited for before
        // it is destroyed, and the core is unloaded only after that.
        ScriptedDevice adapter(adapterScript(0x1234, 0x01AB, u"DEMO0001"));
        result = host.entry().ddiUsbDeviceArrived(adapter.hostDevice());
        report.step("simulated adapter plugged in (slot 0)", hresult(result), result == 0);
        const ScriptedDevice::Counters used = adapter.counters();
        report.note("the core read " + std::to_string(used.stringQueries.size()) +
                    " string descriptors and made " + std::to_string(used.controlRequests) +
                    " control requests");
        // Waits for the first arrival only, and a timeout is not a failure: the note then reports
        // 0 displays and no frames are presented. Displays that arrive after liveTargets() has
        // been read are not used.
        monitors.waitForArrivals(1, options.announceWait);
        const std::vector<std::uint32_t> targets = monitors.liveTargets();
        report.note("displays announced by the core: " + std::to_string(targets.size()));
        for (const std::uint32_t target : targets)
            scenario::presentFrames(host, target, options.frames, report);

        result = host.entry().ddiUsbDeviceRemoved(adapter.hostDevice());
        // The core must have reported the removal by the time ddiUsbDeviceRemoved() returns,
        // because there is no wait before this check.
        const bool hostTold = monitors.removals().size() == 1;
        report.step("simulated adapter unplugged (slot 1)",
                    hresult(result) + (hostTold ? ", host told" : ", host not told"),
                    result == 0 && hostTold);
        // Gives outstanding writes up to two seconds while the adapter still exists.
        adapter.waitWritesDone(std::chrono::milliseconds(2000));
    }

    result = host.unload();
    report.step("muxcoreUnload", hresult(result), result == 0);
    // The entry table is used again after unload on purpose: the call must still return, with -1.
    result = host.entry().ddiPowerChanged(1);
    report.step("power change after unload (slot 2)", hresult(result) + " (refused)", result == -1);
    result = host.initialize();
    // Unload is tried only if the start succeeded; otherwise -1 takes its place and the step
    // counts as unexpected.
    const std::int32_t unloaded = result == 0 ? host.unload() : -1;
    report.step("initialise and unload once more", hresult(result) + ", " + hresult(unloaded),
                result == 0 && unloaded == 0);

    monitors.setPrinter(nullptr);
    out << (report.allExpected() ? "vxhost: every call gave the expected result\n"
                                 : "vxhost: some calls gave unexpected results\n");
    return report.allExpected();
}

} // namespace vx::host
