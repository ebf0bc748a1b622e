/*
 * Finds resources by type, number and language in the ".res" file beside the running program or,
 * when that file cannot be opened, among loose files under the system root. The choice holds for
 * the whole process: a ".res" file that opens but yields no entries still rules out the loose
 * files. A failed search leaves an error through setLastError that tells how far it got.
 * loadFromProgram reads another program's file anew on each call and has no such fallback.
 */
#include "os/Resources.h"

#include "os/Error.h"
#include "os/Paths.h"
#include "os/linux/ResourceFile.h"
#include "os/linux/SystemRoot.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include <sys/stat.h>

namespace vx::os::resources {

namespace {

using linux_backend::resfile::ResourceEntry;

constexpr std::uint32_t ErrorBadExeFormat = 193;
constexpr std::uint32_t ErrorNoType = 1813;
constexpr std::uint32_t ErrorNoName = 1814;
constexpr std::uint32_t ErrorNoLanguage = 1815;

bool loadModelFile(const std::string& type, int id, std::uint16_t language, std::string& bytes) {
    const std::string folder = linux_backend::systemRoot() + "/resources/" + type;
    struct stat status = {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        setLastError(ErrorNoType);
        return false;
    }
    char name[32];
    // Number 7 in language 0x409 is the file "7.0409" in the type's folder.
    std::snprintf(name, sizeof name, "/%d.%04x", id, static_cast<unsigned>(language));
    std::ifstream file(folder + name, std::ios::binary);
    if (!file) {
        // The model does not tell a missing language from a missing name.
        setLastError(ErrorNoName);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// Gives the folder name for a named type. Characters outside ASCII become '_', so two type names
// that differ only in those share a folder.
std::string narrowTypeName(const std::wstring& typeName) {
    std::string narrow;
    for (const wchar_t c : typeName)
        narrow += c < 0x80 ? static_cast<char>(c) : '_';
    return narrow;
}

// The compiled resource file of a program; none when the build wrote none for it.
std::optional<std::vector<ResourceEntry>> readResourceFile(const std::string& program) {
    std::ifstream file(program + ".res", std::ios::binary);
    if (!file)
        return std::nullopt;
    return linux_backend::resfile::parse(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

// Parsed on first use and kept until the process ends; the language makes that first call
// thread-safe.
const std::optional<std::vector<ResourceEntry>>& ownResources() {
    // The program file does not change while it runs.
    static const std::optional<std::vector<ResourceEntry>> resources =
        readResourceFile(executablePath());
    return resources;
}

// An empty typeName selects by number, and then an entry whose type is given by text does not
// match. Texts are compared unit by unit and with case.
bool sameType(const ResourceEntry& entry, int type, const std::wstring& typeName) {
    if (typeName.empty())
        return entry.typeName.empty() && entry.type == type;
    return entry.typeName.size() == typeName.size() &&
           std::equal(typeName.begin(), typeName.end(), entry.typeName.begin(),
                      [](wchar_t a, char16_t b) { return static_cast<char32_t>(a) == b; });
}

// The entry of that type and number; any language when `language` is empty.
bool findEntry(const std::vector<ResourceEntry>& entries, int type, const std::wstring& typeName,
               int id, std::optional<std::uint16_t> language, std::string& bytes) {
    // These two record how far the search came, so that the error names the first thing missing:
    // the type, then the number, then the language. bytes is written only on a match.
    bool typeSeen = false;
    bool nameSeen = false;
    for (const ResourceEntry& entry : entries) {
        if (!sameType(entry, type, typeName))
            continue;
        typeSeen = true;
        if (!entry.nameText.empty() || entry.name != id)
            continue;
        nameSeen = true;
        if (!language || entry.language == *language) {
            bytes = entry.bytes;
            return true;
        }
    }
    setLastError(!typeSeen ? ErrorNoType : !nameSeen ? ErrorNoName : ErrorNoLanguage);
    return false;
}

} // namespace

bool load(const std::wstring& typeName, int id, std::uint16_t language, std::string& bytes) {
    if (const auto& own = ownResources())
        return findEntry(*own, 0, typeName, id, language, bytes);
    return loadModelFile(narrowTypeName(typeName), id, language, bytes);
}

bool load(int type, int id, std::uint16_t language, std::string& bytes) {
    if (const auto& own = ownResources())
        return findEntry(*own, type, {}, id, language, bytes);
    return loadModelFile(std::to_string(type), id, language, bytes);
}

bool loadString(int id, std::size_t maxLength, std::u16string& text) {
    std::string block;
    // String tables hold sixteen texts a block, and blocks count from 1: string 100 is in block 7
    // at index 4, string 0 in block 1 at index 0.
    const int blockId = id / 16 + 1;
    const bool found =
        id >= 0 &&
        (ownResources() ? findEntry(*ownResources(), StringType, {}, blockId, std::nullopt, block)
                        : loadModelFile(std::to_string(StringType), blockId, 0, block));
    // stringBlock returns sixteen texts even for a damaged block, so the index is in range.
    // maxLength counts UTF-16 units.
    if (found)
        text = linux_backend::resfile::stringBlock(block)[static_cast<std::size_t>(id % 16)].substr(
            0, maxLength);
    // An empty text counts as missing, since a block holds an empty slot for an unused number.
    // This error replaces the one the search set.
    if (!found || text.empty()) {
        setLastError(ErrorNoName);
        return false;
    }
    return true;
}

bool loadFromProgram(const std::string& program, int type, int id, std::uint16_t language,
                     std::string& bytes) {
    // The program itself is looked for first, so that a missing program and one without resources
    // give different errors.
    struct stat status = {};
    if (::stat(program.c_str(), &status) != 0) {
        setLastError(ErrorFileNotFound);
        return false;
    }
    const auto resources = readResourceFile(program);
    if (!resources) {
        // A Linux program carries no resources of its own.
        setLastError(ErrorBadExeFormat);
        return false;
    }
    return findEntry(*resources, type, {}, id, language, bytes);
}

} // namespace vx::os::resources
