// Olvane Ribbex Utility: the TQ415 monitor's notification-area program.

#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/annex/LibraryLocation.h"
#include "monitor-tools/tray/ApiPumpThread.h"
#include "monitor-tools/tray/OsTrayShell.h"
#include "monitor-tools/tray/TrayApp.h"
#include "os/ConsoleControl.h"
#include "os/Error.h"

#include <string>

int main(int argc, char** argv) {
    using namespace vx;
    // The argument text as the platform hands it to a program's entry, the words joined.
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            arguments += ' ';
        arguments += argv[i];
    }
    // A console's control event ends the add-on pump; the program's window lives on until the
    // system closes it.
    if (!os::setConsoleControlHandler(&app::tray::ApiPumpThread::requestStop))
        annex::diagnostics() << "The console control handler could not be set (error "
                             << os::lastError() << ")" << std::endl;
    const annex::SignatureTrust trust;
    annex::ApiDllLoader loader(annex::productLoaderSettings(trust));
    app::tray::OsTrayShell shell;
    app::tray::TrayApp app(shell);
    return app.run(arguments);
}
