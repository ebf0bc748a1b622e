#include "setup/app/files/ArchiveEntryPath.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Pairs of bytes are the UTF-16 units of the name, so that every character is reached.
    std::wstring name;
    for (std::size_t at = 0; at + 1 < size; at += 2)
        name += static_cast<wchar_t>(data[at] | data[at + 1] << 8);
    std::wstring path;
    if (!vx::tk::installer::archiveEntryPath(L"dest", name, path))
        return 0;
    // An accepted name stays below the destination: no climbing component, no drive.
    if (path.rfind(L"dest\\", 0) != 0 || path.find(L':') != std::wstring::npos ||
        path.find(L'/') != std::wstring::npos)
        __builtin_trap();
    const std::wstring rest = L"\\" + path.substr(5) + L"\\";
    if (rest.find(L"\\..\\") != std::wstring::npos || rest.find(L"\\.\\") != std::wstring::npos ||
        rest.find(L"\\\\") != std::wstring::npos)
        __builtin_trap();
    return 0;
}
