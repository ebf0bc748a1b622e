/*
 * Looks strings up by language, going from the exact one to more general ones.
 */
#include "setup/app/payload/SetupResources.h"

namespace vx::app::setupInstall {

std::wstring loadStringEx(const SetupResources& resources, int id, const std::wstring& fallback,
                          std::uint16_t language) {
    std::wstring text;
    // The low ten bits are the primary language: 0x0407 gives 0x0007, so the lookups run 0x0407,
    // 0x0007, 0.
    const std::uint16_t primary = language & 0x3FF;
    if (resources.string(id, language, text))
        return text;
    if (primary != language && resources.string(id, primary, text))
        return text;
    if (language != NeutralLanguage && resources.string(id, NeutralLanguage, text))
        return text;
    return fallback;
}

std::wstring loadString(const SetupResources& resources, int id) {
    return loadStringEx(resources, id, {}, NeutralLanguage);
}

} // namespace vx::app::setupInstall
