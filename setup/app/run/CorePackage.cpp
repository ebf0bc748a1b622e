/*
 * Prepares the run of the core package and decides whether it is needed. createCoreInstaller joins
 * the pieces: it chooses the executable, builds the argument line and hands both to an
 * ApplicationInstaller, which stays in the slot only if its check does not fail. Building the line
 * may also unpack branding files, so the payload folder must exist beforehand and last until the
 * run is over. The two version checks stand apart from this and compare registry versions with the
 * extended properties embedded in Setup.
 */
#include "setup/app/run/CorePackage.h"

#include "setup/app/files/SetupFiles.h"
#include "setup/app/payload/InstallerExtendedProperties.h"
#include "setup/app/payload/Payload.h"
#include "setup/app/run/ApplicationInstaller.h"
#include "setup/app/ui/SetupMessages.h"
#include "setup/support/win32/PathText.h"

#include <cwctype>
#include <stdexcept>

namespace vx::app::setupInstall {

namespace {

// First windowsVersionIndex() value that counts as Windows 10 build 10587 or later.
// DriversInstaller.cpp keeps the same limit in a constant of its own, so the two must change
// together.
constexpr int LaterWindows10 = 13;

std::wstring quotedValue(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

InstallerExtendedProperties loadProperties(const SetupResources& resources) {
    std::string bytes;
    resources.extendedProperties(bytes);
    InstallerExtendedProperties properties(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
    // Throws instead of returning the object, because the checks below read an absent version as
    // up to date and could take unreadable properties for nothing to install.
    if (!properties.loaded)
        throw std::runtime_error(ExtendedPropertiesNotLoaded);
    return properties;
}

} // namespace

std::wstring extractCoreInstaller(const SetupContext& context, const std::wstring& payloadFolder) {
    const bool later = context.environment.windowsVersionIndex() >= LaterWindows10;
    const bool wow64 = context.environment.isWow64();
    int id = 0;
    std::wstring fallback;
    // Index 12 with isWow64() true, for example, gives CoreInstaller64Resource with
    // NAZO\VextrelCore64.dat as fallback; index 13 gives LaterCoreInstaller64Resource and leaves
    // the fallback empty.
    if (wow64) {
        id = later ? LaterCoreInstaller64Resource : CoreInstaller64Resource;
        if (!later)
            fallback = sys::joinPath(payloadFolder, L"NAZO\\VextrelCore64.dat");
    } else {
        id = later ? LaterCoreInstaller32Resource : CoreInstaller32Resource;
        if (!later)
            fallback = sys::joinPath(payloadFolder, L"NAZO\\VextrelCore.dat");
    }
    // The fallback is returned without a look at the disk; judging it is left to the installer's
    // isValid.
    if (!resourceExists(context.resources, id))
        return fallback;
    std::wstring path;
    if (tk::installer::createTempFileIn(payloadFolder, L"VX", path) != 0 ||
        !writeResourceToFile(context.resources, id, path))
        throw std::runtime_error("Could not extract embedded Core installer from resources");
    return path;
}

std::wstring coreLogPath(const std::wstring& payloadFolder) {
    return sys::joinPath(payloadFolder, L"VXC.LOG");
}

std::wstring corePropertyLine(const SetupContext& context, const std::wstring& payloadFolder,
                              const InstallPlan& plan) {
    SetupEnvironment& environment = context.environment;
    const bool later = environment.windowsVersionIndex() >= LaterWindows10;
    const bool wow64 = environment.isWow64();
    std::wstring line = L"/exelang " + std::to_wstring(context.uiLanguage);
    line += wow64 ? L" ALLOW64BIT=Yes" : L" ALLOW64BIT=No";
    if (plan.settings.suppressEula)
        line += L" VX_NO_EULA=Yes";
    line += L" VX_PRODUCT_NAME=" + quotedValue(loadString(context.resources, ProductNameString));
    // Modes 1 and 2 exclude each other; any other value adds neither property.
    if (plan.settings.systemCheckMode == 1)
        line += L" VX_IGNORE_SYSTEM_CHECK=Yes";
    else if (plan.settings.systemCheckMode == 2)
        line += L" VX_SKIP_SYSTEM_CHECK=Yes";
    line += L" VX_BRANDING_UPGRADE_CODE=" +
            quotedValue(loadString(context.resources, BrandingUpgradeCodeString));
    line += L" VX_BRANDING_PRODUCT_CODE=" +
            quotedValue(loadString(context.resources, BrandingProductCodeString));
    const std::wstring cab = extractBrandingCab(payloadFolder, context.resources);
    if (!cab.empty())
        line += L" VX_BRANDING_CAB=" + quotedValue(cab);
    const std::wstring banner = extractBrandingBanner(payloadFolder, context.resources);
    if (!banner.empty())
        line += L" VX_BRANDING_BANNER=" + quotedValue(banner);
    std::wstring activity = L"mirror";
    // From index 13 on the activity is "mirror" whatever the resource says. The value goes into
    // the line without quotes, so the resource string must hold no space.
    if (!later) {
        activity = loadString(context.resources, NewDeviceActivityString);
        for (wchar_t& c : activity)
            c = static_cast<wchar_t>(std::towlower(c));
    }
    line += L" VX_BRANDING_NEW_DEVICE_ACTIVITY=" + activity;
    if (plan.settings.silent)
        line += L" /qn";
    if (!later)
        line += L" VX_USBDRIVER_PATH=" + quotedValue(sys::joinPath(payloadFolder, L"NAZO"));
    else
        line +=
            L" VX_ID_USBDRIVER_PATH=" +
            quotedValue(sys::joinPath(payloadFolder, wow64 ? L"VXIDUSB\\x64" : L"VXIDUSB\\x86"));
    line += L" /lv " + quotedValue(coreLogPath(payloadFolder));
    return line;
}

bool createCoreInstaller(std::unique_ptr<Installer>& slot, const SetupContext& context,
                         const std::wstring& payloadFolder, const InstallPlan& plan) {
    // The compiler may evaluate these arguments in any order, so none may rely on another's
    // effect. coreLogPath serves both here and in the line's "/lv", which keeps the log that is
    // copied the same as the log that is written.
    slot = std::make_unique<ApplicationInstaller>(
        context.environment, extractCoreInstaller(context, payloadFolder),
        corePropertyLine(context, payloadFolder, plan), L"SOFTWARE\\Vextrel\\Core", L"GUID",
        coreLogPath(payloadFolder));
    if (slot->isValid() != Failure)
        return true;
    slot.reset();
    reportInvalidPackage(context, L"core package");
    return false;
}

bool isCoreUpToDate(const SetupResources& resources, SetupEnvironment& environment) {
    const InstallerExtendedProperties properties = loadProperties(resources);
    if (!properties.coreVersionPresent)
        return true;
    sys::PackedVersion installed;
    if (!environment.registryCoreVersion(installed))
        return false;
    // With coreVersion 5.2 and laterBuildCoreVersion 5.0, an installed 5.1 is up to date from
    // index 13 on, but not below it.
    return installed >= properties.coreVersion ||
           (environment.windowsVersionIndex() >= LaterWindows10 &&
            installed >= properties.laterBuildCoreVersion);
}

bool isProductUpToDate(const SetupResources& resources, SetupEnvironment& environment,
                       const std::wstring& productName) {
    const InstallerExtendedProperties properties = loadProperties(resources);
    if (!properties.productVersionPresent)
        return true;
    sys::PackedVersion installed;
    if (!environment.registryProductVersion(productName, installed))
        return false;
    return installed >= properties.productVersion;
}

} // namespace vx::app::setupInstall
