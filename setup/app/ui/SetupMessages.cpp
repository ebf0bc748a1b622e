/*
 * Takes texts from Setup's resources, puts one argument into them and hands the result to the
 * environment's message boxes and to the update log. The administrator, system and package errors
 * share one helper, so they treat quiet runs alike. The later functions collect the product
 * version, the product id and the connected USB product ids, and installCompleteUrl joins them
 * into the address of the completion page.
 */
#include "setup/app/ui/SetupMessages.h"

#include "setup/app/payload/InstallerExtendedProperties.h"
#include "setup/app/run/MUPLogger.h"

#include <cstdio>
#include <cwctype>
#include <set>

namespace vx::app::setupInstall {

namespace {

constexpr std::uint32_t MessageErrorIcon = 0x10;
constexpr std::uint32_t MessageInformationIcon = 0x40;
constexpr int UpdateLogError = 2;
constexpr int UpdateLogInfo = 4;

const wchar_t* const CaptionFallback = L"Install Vextrel Software for %1";

// A quiet run loses the box but keeps the log line. showErrorBox itself does not look at
// quietMessages, so a direct caller must do so.
void reportError(const SetupContext& context, const std::wstring& text) {
    if (!context.quietMessages)
        showErrorBox(context, text);
    context.updateLog.log(UpdateLogError, text);
}

} // namespace

// Walks the pattern once and copies the argument in without scanning it again, so a percent sign
// inside a product name stays as it is. With the argument "X", "%1 is 100%% done%n" gives "X is
// 100% done" and a line break.
std::wstring formatString(const std::wstring& pattern, const std::wstring& argument) {
    std::wstring result;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] != L'%') {
            result += pattern[at];
            continue;
        }
        // A lone percent sign at the end makes the whole text empty, as an unknown insert does.
        if (++at == pattern.size())
            return {};
        const wchar_t next = pattern[at];
        if (next == L'0')
            return result;
        if (next == L'n') {
            // The digit test keeps "%12" from being read as "%1" followed by a 2; it is insert 12,
            // which is refused below.
            result += L"\r\n";
        } else if (next == L'1' && (at + 1 == pattern.size() || !std::iswdigit(pattern[at + 1]))) {
            result += argument;
            // The index stands on the "1" here; three more steps put it on the closing "!", and
            // the loop's own step moves past it.
            if (pattern.compare(at + 1, 3, L"!s!") == 0)
                at += 3;
        } else if (next == L'%' || next == L'.' || next == L'!' || next == L' ') {
            result += next;
        } else {
            return {};
        }
    }
    return result;
}

// The fallback goes through the same formatting as a loaded text, so it may hold "%1" too, and a
// percent sign meant literally must be doubled in it.
std::wstring loadMessage(const SetupContext& context, int id, const std::wstring& fallback) {
    return formatString(loadStringEx(context.resources, id, fallback, context.uiLanguage),
                        loadString(context.resources, ProductNameString));
}

void showErrorBox(const SetupContext& context, const std::wstring& text) {
    context.environment.showMessageBox(text, loadMessage(context, CaptionString, CaptionFallback),
                                       MessageErrorIcon);
}

void reportNotAdministrator(const SetupContext& context) {
    reportError(context,
                loadMessage(context, NotAdministratorString,
                            L"Installing %1 requires Administrator privileges.  Please log on "
                            L"as an Administrator to proceed with the installation."));
}

void reportUnsupportedSystem(const SetupContext& context) {
    reportError(context, loadMessage(context, UnsupportedSystemString,
                                     L"%1 cannot be installed on this operating system."));
}

void reportInvalidPackage(const SetupContext& context, const std::wstring& what) {
    reportError(context, formatString(L"The %1 that comes with this installer is damaged or not "
                                      L"signed by the maker. Please download the installer again.",
                                      what));
}

void reportUpToDate(const SetupContext& context, const std::wstring& productName) {
    // The product name comes from the caller, not from the string table, so loadMessage does not
    // fit here.
    const std::wstring caption = formatString(
        loadStringEx(context.resources, CaptionString, L"Install %1 software", context.uiLanguage),
        productName);
    const std::wstring text =
        formatString(loadStringEx(context.resources, UpToDateString,
                                  L"%1 software is already up to date", context.uiLanguage),
                     productName);
    if (!context.quietMessages)
        context.environment.showMessageBox(text, caption, MessageInformationIcon);
    context.updateLog.log(UpdateLogInfo, text);
}

std::unique_ptr<ProgressIndicator> makeProgress(const SetupContext& context) {
    return context.environment.makeProgress(
        loadString(context.resources, ProductNameString),
        loadMessage(context, InstallingString, L"Installing Vextrel Software for %1"));
}

std::wstring productVersionText(const SetupResources& resources) {
    std::string bytes;
    if (!resources.extendedProperties(bytes))
        return {};
    const InstallerExtendedProperties properties(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!properties.loaded)
        return {};
    return properties.productVersionPresent ? properties.productVersion.text() : L"0.0.0.0";
}

// Reads the hexadecimal digits after the maker's vendor prefix of each device id. Ids that end in
// PID_6006, PID_00AB and PID_6006 give "&pid=ab,6006": the set sorts by number and drops the
// repeat, and %lx drops the leading zeros.
std::wstring connectedAdapterPids(SetupEnvironment& environment) {
    wchar_t prefix[32];
    std::swprintf(prefix, sizeof prefix / sizeof prefix[0], L"USB\\VID_%04X&PID_",
                  static_cast<unsigned>(MakerUsbVendorId));
    const std::wstring start = prefix;
    std::set<unsigned long> ids;
    for (std::wstring id : environment.usbDeviceIds()) {
        // The prefix and the digit arithmetic below both expect upper case.
        for (wchar_t& c : id)
            c = static_cast<wchar_t>(std::towupper(c));
        if (id.compare(0, start.size(), start) != 0)
            continue;
        std::size_t end = start.size();
        unsigned long value = 0;
        // Eight digits fill 32 bits, so the limit keeps value from overflowing. Reading stops at
        // the first other character, such as a backslash or "&".
        while (end < id.size() && end - start.size() < 8 && std::iswxdigit(id[end])) {
            const wchar_t c = id[end++];
            value = value * 16 + (c <= L'9' ? c - L'0' : c - L'A' + 10);
        }
        // An id with no digit after the prefix is left out, where it would otherwise count as
        // product 0.
        if (end > start.size())
            ids.insert(value);
    }
    if (ids.empty())
        return {};
    std::wstring text = L"&pid=";
    for (const unsigned long value : ids) {
        wchar_t number[16];
        std::swprintf(number, sizeof number / sizeof number[0], L"%lx", value);
        // "&pid=" has 5 characters, so a longer text already holds a number and needs a comma.
        if (text.size() > 5)
            text += L",";
        text += number;
    }
    return text;
}

std::wstring installCompleteUrl(const SetupContext& context) {
    // connectedAdapterPids brings its own "&pid=", so that parameter is absent altogether when no
    // device of the maker is connected.
    return std::wstring(MakerWebSite) + L"/support/installcomplete.php?version=" +
           productVersionText(context.resources) + L"&productId=" +
           loadString(context.resources, ProductIdString) +
           connectedAdapterPids(context.environment);
}

} // namespace vx::app::setupInstall
