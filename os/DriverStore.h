#pragma once
// The system's driver packages: the OEM copies of INF files in the Windows "inf" folder
// (oem<N>.inf) and the packages of the driver store behind them. In Windows terms:
// SetupGetInfFileListW, SetupDiGetINFClassW, SetupCopyOEMInfW and SetupUninstallOEMInfW.
//
// The Linux backend keeps them in the file-system model (os/FileSystem.h): the OEM copies in
// C:\Windows\inf, the packages in C:\Windows\System32\DriverStore\FileRepository\<name>_<tag>,
// each holding its INF; an OEM copy belongs to the package whose INF has the same content.

#include "os/DeviceInfo.h"

#include <cstdint>
#include <string>

namespace vx::os::drivers {

// SetupGetInfFileListW(system INF folder, INF_STYLE_WIN4): the file names, each ended by a
// zero, the list ended by an empty name. `required` is the length the list needs; false when
// the buffer is too small (122) or the folder cannot be read.
bool infFileList(wchar_t* buffer, std::uint32_t size, std::uint32_t& required);

// SetupDiGetINFClassW: the setup class of an INF given by name in the system INF folder or by
// its full path.
bool infClass(const std::wstring& inf, devices::Guid& guid);

// SetupUninstallOEMInfW(name, SUOI_FORCEDELETE): removes the OEM copy with its driver-store
// package; false (0xE000023C) when the name is no installed OEM INF.
bool uninstallOemInf(const std::wstring& name);

// SetupCopyOEMInfW(path, no media, SPOST_NONE, 0): the OEM copy of the INF, made when there is
// none yet; `destination` is its full path.
bool copyOemInf(const std::wstring& infPath, std::wstring& destination);

} // namespace vx::os::drivers
