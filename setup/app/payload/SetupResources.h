#pragma once
// What Setup carries in its own module: the custom "EXE" resources (layout, payload, core
// package executables, branding files), the extended properties record and the string table.
// The run reads them through this interface, so that a test hands it a payload of its own.

#include <cstdint>
#include <string>

namespace vx::app::setupInstall {

enum ExecutableResource : int {
    LayoutResource = 1,
    PayloadResource = 2,
    CoreInstaller32Resource = 3,
    CoreInstaller64Resource = 4,
    LaterCoreInstaller32Resource = 5,
    LaterCoreInstaller64Resource = 6,
    BrandingCabResource = 7,
    BrandingBannerResource = 8,
};

inline constexpr std::uint16_t NeutralLanguage = 0;

class SetupResources {
public:
    virtual ~SetupResources() = default;
    // Resource "EXE" of the id in the neutral language; false when there is none.
    virtual bool executable(int id, std::string& bytes) const = 0;
    // The installer extended properties record (RT_RCDATA 1); false when there is none.
    virtual bool extendedProperties(std::string& bytes) const = 0;
    // Entry id of the string table block of exactly this language; false when the module holds
    // no block of that language for the id (an entry of length 0 is an empty text, true).
    virtual bool string(int id, std::uint16_t language, std::wstring& text) const = 0;
};

// The string of the language, else of its primary language with the neutral sub-language, else
// of the neutral block, as the resource functions of Windows fall back; else the fallback.
std::wstring loadStringEx(const SetupResources& resources, int id, const std::wstring& fallback,
                          std::uint16_t language);
// The neutral block's text, empty when there is none.
std::wstring loadString(const SetupResources& resources, int id);

} // namespace vx::app::setupInstall
