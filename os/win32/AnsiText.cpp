/*
 * Converts in two passes over MultiByteToWideChar: the first measures, the second fills a string
 * of exactly that size.
 */
#include "os/win32/AnsiText.h"

namespace vx::os::win32_backend {

bool ansiToWide(const std::string& text, std::wstring& wide, UINT codePage) {
    wide.clear();
    // The platform call rejects a zero length, so an empty text has to succeed before reaching it.
    if (text.empty())
        return true;
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    if (::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length) != length) {
        wide.clear();
        return false;
    }
    return true;
}

} // namespace vx::os::win32_backend
