#include "os/ErrorText.h"

#include <windows.h>

namespace vx::os {

namespace {
constexpr std::size_t maximumTextLength = 1000;
} // namespace

std::optional<std::wstring> systemErrorText(std::uint32_t code) {
    // The system sizes the buffer, so a long message is cut here rather than refused there.
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr)
        return std::nullopt;
    std::wstring text;
    text.reserve(length);
    for (DWORD i = 0; i < length && text.size() < maximumTextLength; ++i) {
        if (buffer[i] != L'\r' && buffer[i] != L'\n')
            text += buffer[i];
    }
    ::LocalFree(buffer);
    return text;
}

} // namespace vx::os
