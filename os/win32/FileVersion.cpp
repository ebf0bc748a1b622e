/*
 * Reads a file's version resource, either as the two packed numbers of its fixed part or as one
 * named string. Both functions load the whole resource into a local block and query pointers into
 * it, so results are copied out before the block goes. Outputs of the numeric query are written
 * only on success.
 */
#include "os/FileVersion.h"

#include "os/Error.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <vector>

namespace vx::os {

bool fileVersion(const std::wstring& path, std::uint32_t& versionMs, std::uint32_t& versionLs) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        setLastError(::GetLastError());
        return false;
    }
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) ||
        info == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
        setLastError(::GetLastError());
        return false;
    }
    versionMs = info->dwFileVersionMS;
    versionLs = info->dwFileVersionLS;
    return true;
}

bool fileVersionText(const std::wstring& path, const std::wstring& name, std::wstring& text) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<std::uint8_t> block(size);
    if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data()))
        return false;
    struct Translation {
        WORD language;
        WORD codePage;
    };
    void* pairs = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &pairs, &length) ||
        length < sizeof(Translation)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    // Strings are stored per language and code page; only the first listed pair is tried.
    const auto* first = static_cast<const Translation*>(pairs);
    wchar_t subBlock[128] = {};
    // Language 0x0409 with code page 0x04B0 and the name ProductName gives
    // \StringFileInfo\040904B0\ProductName.
    swprintf(subBlock, 128, L"\\StringFileInfo\\%04hX%04hX\\%ls", first->language, first->codePage,
             name.c_str());
    void* value = nullptr;
    if (!VerQueryValueW(block.data(), subBlock, &value, &length) || length == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    text.assign(static_cast<const wchar_t*>(value), length);
    // The reported length can include the terminating null, so the text is cut at the first one;
    // what is then empty counts as not found.
    text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
    if (text.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    return true;
}

} // namespace vx::os
