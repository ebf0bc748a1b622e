/*
 * Picks a random file name that no file has yet, and finds the temporary folder such files can go
 * into. Nothing is created here: the name was free when it was checked, and the caller makes the
 * file.
 */
#include "setup/app/UniqueFilePath.h"

#include "core/sys/text/StringUtils.h"
#include "os/Files.h"
#include "os/Paths.h"

#include <cwchar>
#include <random>

namespace vx::sys::win32 {

std::wstring makeUniqueFilePath(const std::wstring& folder, const std::wstring& prefix,
                                const std::wstring& extension) {
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<unsigned> draw(0, 0xFFFF);
    // Joined here in wide text: a temporary folder below a user name outside ASCII stays whole.
    std::wstring head = folder;
    if (!head.empty() && head.back() != L'\\' && head.back() != L'/')
        head += static_cast<wchar_t>(os::pathSeparator());
    std::wstring path;
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        wchar_t digits[8];
        // Padded to four digits, so a draw of 26 gives 001A and names with one prefix and
        // extension have equal length.
        std::swprintf(digits, 8, L"%04X", draw(generator));
        path = head + prefix + digits + L"." + extension;
        if (!os::fileExists(path))
            break;
    }
    return path;
}

std::wstring getTempPath() {
    return toWide(os::temporaryPath());
}

} // namespace vx::sys::win32
