#include "os/Resources.h"

#include "os/Error.h"

#include <windows.h>

namespace vx::os::resources {

namespace {

bool loadFound(HMODULE module, HRSRC found, std::string& bytes) {
    if (found == nullptr) {
        setLastError(GetLastError());
        return false;
    }
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
    if (data == nullptr && size != 0) {
        setLastError(GetLastError());
        return false;
    }
    bytes.assign(static_cast<const char*>(data), size);
    return true;
}

} // namespace

bool load(const std::wstring& typeName, int id, std::uint16_t language, std::string& bytes) {
    HMODULE module = GetModuleHandleW(nullptr);
    return loadFound(
        module, FindResourceExW(module, typeName.c_str(), MAKEINTRESOURCEW(id), language), bytes);
}

bool load(int type, int id, std::uint16_t language, std::string& bytes) {
    HMODULE module = GetModuleHandleW(nullptr);
    return loadFound(
        module, FindResourceExW(module, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), language),
        bytes);
}

} // namespace vx::os::resources
