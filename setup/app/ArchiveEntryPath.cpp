#include "setup/app/ArchiveEntryPath.h"

#include "os/Paths.h"

namespace vx::tk::installer {

bool archiveEntryPath(const std::string& destination, const std::string& entryName,
                      std::string& path) {
    if (entryName.empty() || entryName.front() == '/' || entryName.front() == '\\')
        return false;
    std::string relative;
    std::string component;
    // The sentinel separator at the end closes the last component.
    for (std::size_t index = 0; index <= entryName.size(); ++index) {
        const char character = index < entryName.size() ? entryName[index] : '/';
        if (character == '\0' || character == ':')
            return false;
        if (character != '/' && character != '\\') {
            component += character;
            continue;
        }
        if (component.empty())
            continue;
        // "." is refused with ".." so that no name can hide its place; Windows also drops
        // trailing dots and spaces, so ".. " and "..." would climb there as well.
        if (component.find_first_not_of(". ") == std::string::npos)
            return false;
        if (!relative.empty())
            relative += os::pathSeparator();
        relative += component;
        component.clear();
    }
    if (relative.empty())
        return false;
    path = os::joinPath(destination, relative);
    return true;
}

} // namespace vx::tk::installer
