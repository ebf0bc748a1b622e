/*
 * Exchanges restart flags with the core product as text values in its volatile key, "yes" or "no"
 * for suppression and "1" or "0" for an immediate restart. The notice that software requires a
 * restart does not use that key but goes through a stored function, which the second constructor
 * lets the caller replace.
 */
#include "setup/app/products/RebootProperties.h"

#include "setup/app/products/CoreRegistry.h"
#include "setup/app/products/InstallerApiLibrary.h"

namespace vx::tk::installer {

// The namespace qualifier is needed: inside the class the bare name means the member function,
// which would call this lambda again without end.
RebootProperties::RebootProperties()
    : softwareRequiresReboot_(
          [](bool required) { return installer::setSoftwareRequiresReboot(required); }) {}

RebootProperties::RebootProperties(std::function<bool(bool)> softwareRequiresReboot)
    : softwareRequiresReboot_(std::move(softwareRequiresReboot)) {}

bool RebootProperties::isRebootSuppressed(bool& suppressed, std::string& message) {
    suppressed = false;
    std::wstring text;
    if (readVolatileCoreValue(L"SuppressReboot", text) != 0) {
        message = "Error reading core volatile SuppressReboot value. In case reboot is needed it "
                  "will not be suppressed";
        return false;
    }
    // Only this exact lower-case text suppresses; any other readable text, even "Yes", is reported
    // as no, with true returned.
    if (text == L"yes") {
        suppressed = true;
        message = "Core has indicated reboot suppress flag set to yes";
        return true;
    }
    message = "Core has indicated reboot suppress flag set to no";
    return true;
}

bool RebootProperties::setRebootSuppressed(bool suppress, std::string& message) {
    if (writeVolatileCoreValue(L"SuppressReboot", suppress ? L"yes" : L"no") != 0) {
        message = "Unable to set SuppressReboot flag!";
        return false;
    }
    message = "SuppressReboot flag successfully set";
    return true;
}

bool RebootProperties::setSoftwareRequiresReboot(bool required) {
    // An empty function gives false here; calling it would throw.
    return softwareRequiresReboot_ && softwareRequiresReboot_(required);
}

bool RebootProperties::isRebootNeededNow() {
    std::wstring text;
    // An unreadable flag counts as no restart needed.
    return readVolatileCoreValue(L"RebootNeededNow", text) == 0 && text == L"1";
}

bool RebootProperties::setRebootNeededNow(bool needed) {
    return writeVolatileCoreValue(L"RebootNeededNow", needed ? L"1" : L"0") == 0;
}

} // namespace vx::tk::installer
