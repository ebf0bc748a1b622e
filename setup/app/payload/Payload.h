#pragma once
// The payload as files: the layout's lines, the 7z archive unpacked into the payload folder with
// the extra driver folders merged into the indirect-display package, the older driver model's
// folder copied out for staging, and single resources written to files.

#include "setup/app/payload/SetupResources.h"

#include <string>
#include <vector>

namespace vx::app::setupInstall {

class PayloadFolder;

// The layout resource's UTF-16 text without its byte-order mark, cut at every run of CR and LF.
// std::runtime_error when it is missing or its size is odd.
std::vector<std::wstring> readLayoutLines(const SetupResources& resources);

// Creates the folder in the holder, writes the archive into it as "additional.7z" and unpacks
// it, then merges VXUSBAUDIO and VXCDCNCM into VXIDUSB\x64 (wow64) or VXIDUSB\x86. When any of
// that fails, throws std::runtime_error "The installation files could not be unpacked: " with
// the cause, which the update log shows.
void extractPayload(const SetupResources& resources, PayloadFolder& holder, bool wow64);

// Both core package files of the older driver model are in the payload's NAZO folder.
bool payloadHasCoreDat(const std::wstring& payloadFolder);

// The NAZO folder merged into <value>\production\<system>-<architecture> for the six systems
// and both architectures; a relative value is taken from the current folder. Throws the copy's
// std::runtime_error.
void extractDriversAs(const std::wstring& payloadFolder, const std::string& value);

// The resource written into a new uniquely named file of the payload folder; its path, or empty
// when the resource is missing or no file can be made.
std::wstring extractBrandingCab(const std::wstring& payloadFolder, const SetupResources& resources);
std::wstring extractBrandingBanner(const std::wstring& payloadFolder,
                                   const SetupResources& resources);

// Resource "EXE" of the id written to the file (made anew, shared with no one while it is
// written); false when the resource is missing or empty, or not every byte reached the file.
bool writeResourceToFile(const SetupResources& resources, int id, const std::wstring& path);
bool resourceExists(const SetupResources& resources, int id);

} // namespace vx::app::setupInstall
