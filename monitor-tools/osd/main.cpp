// Annex_OSD: shows the monitor's brightness when its buttons are pressed and steps the
// brightness or contrast, until a console control event ends it.

#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/annex/LibraryLocation.h"
#include "monitor-tools/annex/UsbPids.h"
#include "monitor-tools/osd/OsOsdDesktop.h"
#include "monitor-tools/osd/OsdAnnex.h"
#include "monitor-tools/osd/OsdCommandLine.h"
#include "monitor-tools/osd/OsdLoop.h"
#include "monitor-tools/tray/settings/VxSettings.h"
#include "os/ConsoleControl.h"
#include "os/Error.h"
#include "os/PerformanceCounter.h"
#include "os/Window.h"

#include <atomic>
#include <string>
#include <vector>

namespace {

// The system runs a console control handler on a thread of its own while the loop reads this flag
// on the main thread, so the flag has to be atomic.
std::atomic<bool> quitRequested{false};

void requestQuit() {
    quitRequested = true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vx;
    app::osd::OsdStart start;
    std::string error;
    if (!app::osd::parseOsdArguments(std::vector<std::string>(argv + 1, argv + argc), start,
                                     error)) {
        app::osd::writeUsage(annex::diagnostics(), error);
        return 1;
    }
    // Only a start without arguments scans for product ids; ids given on the command line are used
    // as they stand.
    if (argc == 1)
        annex::scanUsbPids(start.pids);
    // A failure here is reported but not fatal: the display still works, only a console event no
    // longer sets quitRequested.
    if (!os::setConsoleControlHandler(&requestQuit))
        annex::diagnostics() << "The console control handler could not be set (error "
                             << os::lastError() << ")" << std::endl;
    const annex::SignatureTrust trust;
    annex::ApiDllLoader loader(annex::productLoaderSettings(trust));
    app::trayui::OsOsdDesktop desktop;
    {
        // The inner block ends this object, and with it its use of the desktop, while the desktop
        // and the loader still exist.
        annex::OsdAnnex osd(start.pids, start.serialPrefix, desktop,
                            monitortools::settingsFilePath());
        app::osd::runOsdLoop(
            osd, quitRequested,
            [] {
                // Takes every waiting message and returns as soon as there is none, so a pass of
                // the loop never blocks here.
                os::window::Message message;
                while (os::window::peekMessage(message)) {
                    os::window::translateMessage(message);
                    os::window::dispatchMessage(message);
                }
            },
            [](std::uint32_t milliseconds) { os::sleepMilliseconds(milliseconds); });
    }
    return 0;
}
