/*
 * Turns Setup's embedded resources into text lines and files. The main path is extractPayload: the
 * holder creates its folder, the archive resource is written there and unpacked in place, and the
 * extra driver folders are merged into the display driver's folder. payloadHasCoreDat and
 * extractDriversAs read what was unpacked, so they belong after it. Resources reach the disk
 * through writeResourceToFile, which reports failure by its result and leaves the caller to throw
 * or to log.
 */
#include "setup/app/payload/Payload.h"

#include "core/sys/text/StringUtils.h"
#include "core/sys/text/Utf16Text.h"
#include "os/Error.h"
#include "os/FileStream.h"
#include "os/FileSystem.h"
#include "setup/app/files/ArchiveExtraction.h"
#include "setup/app/files/SetupFiles.h"
#include "setup/app/payload/PayloadFolder.h"
#include "setup/support/win32/PathText.h"

#include <sstream>
#include <stdexcept>

namespace vx::app::setupInstall {

namespace {

const sys::Logger::Logged& payloadLog() {
    static const sys::Logger::Logged log("Payload");
    return log;
}

// Looks for the resource before making the temporary file, so a missing one leaves no empty file
// behind. A failed write is only logged, and the path is still returned.
std::wstring payloadResourceFile(const std::wstring& payloadFolder, const SetupResources& resources,
                                 int id) {
    if (!resourceExists(resources, id))
        return {};
    std::wstring path;
    if (tk::installer::createTempFileIn(payloadFolder, L"VX", path) != 0) {
        VX_LOG_AT(payloadLog(), sys::Logger::Error)
            << "no file for resource " << id << " in " << sys::wideText(payloadFolder);
        return {};
    }
    if (!writeResourceToFile(resources, id, path))
        VX_LOG_AT(payloadLog(), sys::Logger::Error)
            << "resource " << id << " not written whole to " << sys::wideText(path);
    return path;
}

} // namespace

std::vector<std::wstring> readLayoutLines(const SetupResources& resources) {
    std::string bytes;
    if (!resources.executable(LayoutResource, bytes))
        throw std::runtime_error("Unable to find embedded layout file resource");
    // UTF-16 units take two bytes each, so an odd size cannot be whole text.
    if (bytes.size() % 2 != 0)
        throw std::runtime_error("Unexpected contents of embedded layout file resource");
    std::wstring text =
        sys::wideFromUtf16Le(bytes.data(), bytes.size(), sys::Utf16Zero::IsCharacter);
    if (!text.empty() && text.front() == 0xFEFF)
        text.erase(0, 1);
    std::vector<std::wstring> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(L"\r\n", at);
        // Only a text that begins with a line break gives an empty piece here, since later passes
        // start at a character that is no break. "a\r\n\r\nb" gives "a" from index 0 and "b" from
        // index 5, without an empty line between them.
        if (end != at)
            lines.push_back(
                text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at));
        if (end == std::wstring::npos)
            break;
        at = text.find_first_not_of(L"\r\n", end);
        if (at == std::wstring::npos)
            break;
    }
    return lines;
}

void extractPayload(const SetupResources& resources, PayloadFolder& holder, bool wow64) {
    // Always throws, so the steps below can rely on the ones before them having succeeded.
    const auto fail = [](const std::string& cause) {
        VX_LOG_AT(payloadLog(), sys::Logger::Error) << "payload not unpacked: " << cause;
        throw std::runtime_error("The installation files could not be unpacked: " + cause);
    };
    // Must come first: the holder's path is empty until its folder exists, and the archive's path
    // is built from it.
    if (!holder.create())
        fail("no private folder could be made for them: err=" + std::to_string(os::lastError()));
    const std::wstring archive = sys::joinPath(holder.path(), L"additional.7z");
    if (!resourceExists(resources, PayloadResource))
        fail("the payload resource is missing");
    if (!writeResourceToFile(resources, PayloadResource, archive)) {
        std::ostringstream text;
        text << "the payload was not written to " << sys::wideText(archive)
             << ": err=" << os::lastError();
        fail(text.str());
    }
    // The holder's destructor normally removes the archive with its folder; this covers a run that
    // ends without it, so a failure is worth no more than a warning.
    if (!os::files::deleteAtRestart(archive))
        VX_LOG_AT(payloadLog(), sys::Logger::Warn)
            << "cannot schedule " << sys::wideText(archive)
            << " for deletion at restart: err=" << os::lastError();
    std::string cause;
    const tk::installer::ArchiveResult unpacked =
        tk::installer::extractArchive(archive, holder.path(), {}, &cause);
    if (unpacked != tk::installer::ArchiveResult::Success)
        fail("result " + std::to_string(static_cast<int>(unpacked)) + ", " + cause);
    const std::wstring target =
        sys::joinPath(holder.path(), wow64 ? L"VXIDUSB\\x64" : L"VXIDUSB\\x86");
    // Rethrown through fail so that a copy error reaches the caller with the same leading text as
    // the other unpacking errors.
    try {
        for (const wchar_t* extra : {L"VXUSBAUDIO", L"VXCDCNCM"})
            tk::installer::copySetupFiles(sys::joinPath(holder.path(), extra), target);
    } catch (const std::exception& error) {
        fail(std::string("the driver folders were not merged: ") + error.what());
    }
}

bool payloadHasCoreDat(const std::wstring& payloadFolder) {
    return os::files::exists(sys::joinPath(payloadFolder, L"NAZO\\VextrelCore.dat")) &&
           os::files::exists(sys::joinPath(payloadFolder, L"NAZO\\VextrelCore64.dat"));
}

void extractDriversAs(const std::wstring& payloadFolder, const std::string& value) {
    std::wstring target = sys::joinPath(sys::toWide(value), L"production");
    // When the full path cannot be had, the path as given is used.
    std::wstring full;
    if (os::files::fullPathName(target, full))
        target = full;
    const std::wstring source = sys::joinPath(payloadFolder, L"NAZO");
    // The same source goes to each of the 6 x 2 = 12 targets; the value D:\out gives
    // D:\out\production\Windows7-x86 first and D:\out\production\W2K12R2-x64 last. A throwing copy
    // leaves the earlier targets in place.
    for (const wchar_t* system :
         {L"Windows7", L"Windows8", L"Windows8.1", L"W2K8R2", L"W2K12", L"W2K12R2"})
        for (const wchar_t* architecture : {L"x86", L"x64"})
            tk::installer::copySetupFiles(
                source, sys::joinPath(target, std::wstring(system) + L"-" + architecture));
}

std::wstring extractBrandingCab(const std::wstring& payloadFolder,
                                const SetupResources& resources) {
    return payloadResourceFile(payloadFolder, resources, BrandingCabResource);
}

std::wstring extractBrandingBanner(const std::wstring& payloadFolder,
                                   const SetupResources& resources) {
    return payloadResourceFile(payloadFolder, resources, BrandingBannerResource);
}

// An empty resource counts as a failure here although resourceExists accepts it, and it is refused
// before the file is opened.
bool writeResourceToFile(const SetupResources& resources, int id, const std::wstring& path) {
    std::string bytes;
    if (!resources.executable(id, bytes) || bytes.empty())
        return false;
    os::files::FileStream file;
    if (!file.open(path, os::files::StreamMode::WriteUnshared))
        return false;
    const bool written = file.write(bytes.data(), bytes.size());
    // close comes first in the condition so that it runs even after a failed write; its own
    // failure also makes the result false.
    return file.close() && written;
}

// Loads the whole resource just to learn whether it is there, so asking about a large one costs a
// full read.
bool resourceExists(const SetupResources& resources, int id) {
    std::string bytes;
    return resources.executable(id, bytes);
}

} // namespace vx::app::setupInstall
