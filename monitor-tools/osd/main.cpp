// Annex_OSD: shows the monitor's brightness when its buttons are pressed and steps the
// brightness or contrast, until a console control event ends it.

#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/annex/LibraryLocation.h"
#include "monitor-tools/osd/OsOsdDesktop.h"
#include "monitor-tools/osd/OsdAnnex.h"
#include "monitor-tools/osd/OsdLoop.h"
#include "monitor-tools/tray/settings/VxSettings.h"
#include "os/ConsoleControl.h"
#include "os/Error.h"
#include "os/PerformanceCounter.h"
#include "os/Window.h"

#include <atomic>

namespace {

std::atomic<bool> quitRequested{false};

void requestQuit() {
    quitRequested = true;
}

} // namespace

int main() {
    using namespace vx;
    if (!os::setConsoleControlHandler(&requestQuit))
        annex::diagnostics() << "The console control handler could not be set (error "
                             << os::lastError() << ")" << std::endl;
    const annex::SignatureTrust trust;
    annex::ApiDllLoader loader(annex::productLoaderSettings(trust));
    app::trayui::OsOsdDesktop desktop;
    {
        annex::OsdAnnex osd({annex::Tq415Pid}, "", desktop, monitortools::settingsFilePath());
        app::osd::runOsdLoop(
            osd, quitRequested,
            [] {
                os::window::Message message;
                while (os::window::peekMessage(message))
                    os::window::dispatchMessage(message);
            },
            [](std::uint32_t milliseconds) { os::sleepMilliseconds(milliseconds); });
    }
    return 0;
}
