#include "setup/support/win32/PathText.h"

#include "os/FileSystem.h"

#include <mutex>
#include <random>

namespace vx::sys {

std::wstring joinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/')
        return folder + name;
    return folder + L"\\" + name;
}

std::wstring fileNameIn(const std::wstring& path, const std::wstring& folder) {
    if (path.empty() || path.back() == L'\\' || path.back() == L'/')
        return {};
    const std::size_t separator = path.find_last_of(L"\\/");
    return joinPath(folder, separator == std::wstring::npos ? path : path.substr(separator + 1));
}

std::wstring randomName(const std::wstring& prefix) {
    // One generator for the process: reseeding from the tick count at every call gives the same
    // name to every call within one tick.
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<unsigned> draw(0, 0xFFFF);
    unsigned number = 0;
    {
        std::lock_guard guard(lock);
        number = draw(generator);
    }
    static constexpr wchar_t Digits[] = L"0123456789ABCDEF";
    std::wstring name = prefix;
    for (int shift = 12; shift >= 0; shift -= 4)
        name += Digits[(number >> shift) & 0xF];
    return name;
}

std::wstring makeUniqueFilePath(const std::wstring& folder, const std::wstring& prefix,
                                const std::wstring& extension) {
    // The candidate is tested in its wide form: a narrowed path of a non-ASCII folder names
    // another file, or none.
    // Bounded: when every draw names an existing file, the last one is overwritten rather than
    // the caller waiting for ever.
    std::wstring candidate;
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        candidate = joinPath(folder, randomName(prefix) + L"." + extension);
        if (!os::files::exists(candidate))
            break;
    }
    return candidate;
}

} // namespace vx::sys
