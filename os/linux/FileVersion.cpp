#include "os/FileVersion.h"

#include "os/Error.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace vx::os {

namespace {
constexpr std::uint32_t ErrorResourceTypeNotFound = 1813;
} // namespace

bool fileVersion(const std::string& path, std::uint32_t& versionMs, std::uint32_t& versionLs) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    if (!std::ifstream(native, std::ios::binary)) {
        setLastError(ErrorFileNotFound);
        return false;
    }
    std::ifstream sidecar(native + ".version", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(sidecar)),
                                  std::istreambuf_iterator<char>());
    if (bytes.size() != 8) {
        setLastError(ErrorResourceTypeNotFound);
        return false;
    }
    const auto half = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]))
                     << (8 * i);
        return value;
    };
    versionMs = half(0);
    versionLs = half(4);
    return true;
}

} // namespace vx::os
