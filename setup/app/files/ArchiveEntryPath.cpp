#include "setup/app/files/ArchiveEntryPath.h"

#include "os/FileSystem.h"

#include <cstdint>
#include <cwctype>
#include <string>
#include <type_traits>

namespace vx::tk::installer {

namespace {

// Windows' limits: a component of up to 255 characters, a whole path below MAX_PATH (260 with
// its terminating zero).
constexpr std::size_t MaximumComponent = 255;
constexpr std::size_t MaximumPath = 259;

template <class Char> Char upperAscii(Char character) {
    return character >= Char('a') && character <= Char('z') ? Char(character - 'a' + 'A')
                                                            : character;
}

// A name Windows opens as a device whatever folder and extension it has: CON, PRN, AUX, NUL,
// COM0-9, LPT0-9 (also with a superscript digit), CONIN$ and CONOUT$, before the first dot and
// its trailing blanks.
template <class Text> bool isDeviceName(const Text& component) {
    using Char = typename Text::value_type;
    Text base = component.substr(0, component.find(Char('.')));
    while (!base.empty() && base.back() == Char(' '))
        base.pop_back();
    Text upper;
    for (const Char character : base)
        upper += upperAscii(character);
    const auto is = [&](const char* name) {
        return upper == Text(name, name + std::char_traits<char>::length(name));
    };
    if (is("CON") || is("PRN") || is("AUX") || is("NUL") || is("CONIN$") || is("CONOUT$"))
        return true;
    if (upper.size() != 4 || !(upper.compare(0, 3, Text{Char('C'), Char('O'), Char('M')}) == 0 ||
                               upper.compare(0, 3, Text{Char('L'), Char('P'), Char('T')}) == 0))
        return false;
    const auto digit = static_cast<std::uint32_t>(upper[3]);
    return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

// A component Windows would store under another name or refuse: a trailing dot or blank (which
// Windows drops), a control character or one of <>:"|?*, a device name, or too long.
template <class Text> bool isWindowsSafeComponent(const Text& component) {
    using Char = typename Text::value_type;
    if (component.size() > MaximumComponent || component.back() == Char('.') ||
        component.back() == Char(' '))
        return false;
    for (const Char character : component) {
        const auto code =
            static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(character));
        if (code < 0x20 ||
            Text{Char('<'), Char('>'), Char('"'), Char('|'), Char('?'), Char('*')}.find(
                character) != Text::npos)
            return false;
    }
    return !isDeviceName(component);
}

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
        if (component.find_first_not_of(Text{Char('.'), Char(' ')}) == Text::npos ||
            !isWindowsSafeComponent(component))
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
    if (joined.size() + relative.size() > MaximumPath)
        return false;
    path = joined + relative;
    return true;
}

} // namespace

bool archiveEntryPath(const std::wstring& destination, const std::wstring& entryName,
                      std::wstring& path) {
    return entryPathOf(destination, entryName, path);
}

bool archiveTargetIsPlain(const std::wstring& destination, const std::wstring& path) {
    std::wstring folder = destination;
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0)
        return false;
    // A destination that is no folder at all fails at the first write, as the caller's own
    // mistake; one that is a link would send everything elsewhere.
    if (os::files::exists(folder) && os::files::isLink(folder))
        return false;
    for (std::size_t at = path.find(L'\\', folder.size() + 1);; at = path.find(L'\\', at + 1)) {
        const bool last = at == std::wstring::npos;
        const std::wstring step = last ? path : path.substr(0, at);
        // What does not exist yet the extraction makes itself, as a plain folder or file.
        if (!os::files::exists(step))
            return true;
        if (os::files::isLink(step) || (!last && !os::files::isFolder(step)))
            return false;
        if (last)
            return true;
    }
}

std::wstring archivePathKey(const std::wstring& path) {
    std::wstring key;
    for (const wchar_t character : path) {
        // Latin-1's small letters sit 0x20 above their capitals, as in ASCII; beyond them the
        // locale's own rules, which the C locale may not know.
        if (character >= 0xE0 && character <= 0xFE && character != 0xF7)
            key += static_cast<wchar_t>(character - 0x20);
        else if (character < 0x80)
            key += upperAscii(character);
        else
            key += static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(character)));
    }
    return key;
}

} // namespace vx::tk::installer
