/*
 * Copies resources and strings out of the running program, or out of another program file mapped
 * for the purpose. The load functions differ only in how they name the type and the module;
 * loadFound does the copying for them and records the system's error on failure. Callers get their
 * own copy, so nothing they hold depends on the module staying loaded.
 */
#include "os/Resources.h"

#include "os/Error.h"

#include <windows.h>

#include <algorithm>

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
    // A null pointer counts as a failure only when the resource has bytes; an empty one yields an
    // empty string.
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

bool loadString(int id, std::size_t maxLength, std::u16string& text) {
    // With no room given, LoadStringW answers the string's place in the loaded module itself.
    const wchar_t* place = nullptr;
    const int length = id < 0 ? 0
                              : LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id),
                                            reinterpret_cast<LPWSTR>(&place), 0);
    if (length <= 0 || place == nullptr) {
        setLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    // The text in the module is counted, not null-terminated, so the length must come from the
    // call. With length 12 and maxLength 5, the first five UTF-16 units are kept.
    text.assign(reinterpret_cast<const char16_t*>(place),
                std::min(static_cast<std::size_t>(length), maxLength));
    return true;
}

bool loadFromProgram(const std::string& program, int type, int id, std::uint16_t language,
                     std::string& bytes) {
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        setLastError(GetLastError());
        return false;
    }
    const bool loaded = loadFound(
        module, FindResourceExW(module, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), language),
        bytes);
    // FreeLibrary may change the error state, so the value loadFound left is kept across it.
    const std::uint32_t error = lastError();
    FreeLibrary(module);
    setLastError(error);
    return loaded;
}

} // namespace vx::os::resources
