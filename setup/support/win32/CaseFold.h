#pragma once
// Case-insensitive comparison of the installer's wide texts (paths, product codes, file and key
// names): both sides folded to lower case, character by character, by the C library's rule.

#include <string>

namespace vx::sys {

wchar_t foldCase(wchar_t c);
std::wstring foldCase(const std::wstring& text);

} // namespace vx::sys
