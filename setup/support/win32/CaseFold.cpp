/*
 * Lowers wide text one character at a time with towlower, so the length is kept and the C locale
 * decides.
 */
#include "setup/support/win32/CaseFold.h"

#include <cwctype>

namespace vx::sys {

wchar_t foldCase(wchar_t c) {
    return static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
}

std::wstring foldCase(const std::wstring& text) {
    std::wstring folded;
    folded.reserve(text.size());
    for (const wchar_t c : text)
        folded.push_back(foldCase(c));
    return folded;
}

} // namespace vx::sys
