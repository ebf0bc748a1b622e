#include "os/Resources.h"

#include "os/Error.h"
#include "os/linux/SystemRoot.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace vx::os::resources {

namespace {

bool loadModelFile(const std::string& type, int id, std::uint16_t language, std::string& bytes) {
    const std::string folder = linux_backend::systemRoot() + "/resources/" + type;
    struct stat status = {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        setLastError(1813);
        return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/%d.%04x", id, static_cast<unsigned>(language));
    std::ifstream file(folder + name, std::ios::binary);
    if (!file) {
        // The model does not tell a missing language from a missing name.
        setLastError(1814);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

std::string narrowTypeName(const std::wstring& typeName) {
    std::string narrow;
    for (const wchar_t c : typeName)
        narrow += c < 0x80 ? static_cast<char>(c) : '_';
    return narrow;
}

} // namespace

bool load(const std::wstring& typeName, int id, std::uint16_t language, std::string& bytes) {
    return loadModelFile(narrowTypeName(typeName), id, language, bytes);
}

bool load(int type, int id, std::uint16_t language, std::string& bytes) {
    return loadModelFile(std::to_string(type), id, language, bytes);
}

} // namespace vx::os::resources
