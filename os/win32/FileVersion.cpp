#include "os/FileVersion.h"

#include "os/Error.h"

#include <windows.h>

#include <vector>

namespace vx::os {

bool fileVersion(const std::string& path, std::uint32_t& versionMs, std::uint32_t& versionLs) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) {
        setLastError(::GetLastError());
        return false;
    }
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
        !::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) ||
        info == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
        setLastError(::GetLastError());
        return false;
    }
    versionMs = info->dwFileVersionMS;
    versionLs = info->dwFileVersionLS;
    return true;
}

} // namespace vx::os
