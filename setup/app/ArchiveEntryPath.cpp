#include "setup/app/ArchiveEntryPath.h"

namespace vx::tk::installer {

namespace {

template <class Text> bool entryPathOf(const Text& destination, const Text& entryName, Text& path) {
    using Char = typename Text::value_type;
    if (entryName.empty() || entryName.front() == '/' || entryName.front() == '\\')
        return false;
    Text relative;
    Text component;
    // The sentinel separator at the end closes the last component.
    for (std::size_t index = 0; index <= entryName.size(); ++index) {
        const Char character = index < entryName.size() ? entryName[index] : Char('/');
        if (character == Char(0) || character == Char(':'))
            return false;
        if (character != Char('/') && character != Char('\\')) {
            component += character;
            continue;
        }
        if (component.empty())
            continue;
        // "." is refused with ".." so that no name can hide its place; Windows also drops
        // trailing dots and spaces, so ".. " and "..." would climb there as well.
        if (component.find_first_not_of(Text{Char('.'), Char(' ')}) == Text::npos)
            return false;
        if (!relative.empty())
            relative += Char('\\');
        relative += component;
        component.clear();
    }
    if (relative.empty())
        return false;
    Text joined = destination;
    if (!joined.empty() && joined.back() != Char('\\') && joined.back() != Char('/'))
        joined += Char('\\');
    path = joined + relative;
    return true;
}

} // namespace

bool archiveEntryPath(const std::string& destination, const std::string& entryName,
                      std::string& path) {
    return entryPathOf(destination, entryName, path);
}

bool archiveEntryPath(const std::wstring& destination, const std::wstring& entryName,
                      std::wstring& path) {
    return entryPathOf(destination, entryName, path);
}

} // namespace vx::tk::installer
