#pragma once
// What Setup tells the user: its message boxes (each also a line of the update log, and left out
// when the run is quiet), the texts of the string table with the product name put in, and the
// address of the page that reports a finished installation.

#include "setup/app/run/SetupContext.h"
#include "setup/support/cleaner/ProductIdentities.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::app::setupInstall {

// The string-table ids of the user-interface texts and of the product data.
enum SetupString : int {
    ProductNameString = 0,
    ProductIdString = 1,
    BrandingUpgradeCodeString = 2,
    SuppressEulaString = 4,
    SystemCheckString = 5,
    InstallCompletePageString = 6,
    NewDeviceActivityString = 7,
    BrandingProductCodeString = 8,
    CaptionString = 32,
    UpToDateString = 33,
    InstallingString = 34,
    NotAdministratorString = 35,
    UnsupportedSystemString = 36,
};

inline constexpr const wchar_t* MakerWebSite = L"https://www.vextrel.com";
inline constexpr std::uint16_t MakerUsbVendorId = tk::cleaner::config::MakerVendorId;

// FormatMessage's rules for a pattern with one argument: "%1" (also "%1!s!") the argument, "%%"
// a percent sign, "%n" a line break, "%0" the end; empty for any other insert, which
// FormatMessage refuses without further arguments.
std::wstring formatString(const std::wstring& pattern, const std::wstring& argument);

// The text in the user's interface language (the fallback when there is none), with the product
// name for %1.
std::wstring loadMessage(const SetupContext& context, int id, const std::wstring& fallback);

void showErrorBox(const SetupContext& context, const std::wstring& text);
void reportNotAdministrator(const SetupContext& context);
void reportUnsupportedSystem(const SetupContext& context);
// A payload that failed its checks; what names the package ("core package", ...).
void reportInvalidPackage(const SetupContext& context, const std::wstring& what);
void reportUpToDate(const SetupContext& context, const std::wstring& productName);

// The progress window of Setup: the product name as its title, text 34 in the user's language.
std::unique_ptr<ProgressIndicator> makeProgress(const SetupContext& context);

// The product version of the extended properties as "a.b.c.d" (0.0.0.0 without one), empty when
// the record cannot be read.
std::wstring productVersionText(const SetupResources& resources);
// "&pid=" and the sorted product ids of the maker's connected USB devices in lower-case
// hexadecimal, comma-separated; empty when none is connected.
std::wstring connectedAdapterPids(SetupEnvironment& environment);
std::wstring installCompleteUrl(const SetupContext& context);

} // namespace vx::app::setupInstall
