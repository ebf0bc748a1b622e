#pragma once
// The driver-settings calls of NVIDIA's NVAPI kit that the installer makes: sessions over the
// driver settings, application profiles found by name and deleted, the settings saved. Every
// call answers the kit's status: 0 success, negative failures (-163 no such profile).
//
// Neither backend links the kit. The Linux backend is a recorded model that tests seed with
// profiles and faults (os/NvApiTesting.h); the Windows backend loads the vendor's library from
// the system folder on first use and binds the kit's functions by name. Without that library, or
// without any of those functions, every call answers that the kit is not there (-2).

#include <cstdint>
#include <string>

namespace vx::os::nvapi {

using Status = std::int32_t;
constexpr Status StatusOk = 0;
constexpr Status StatusLibraryNotFound = -2;
constexpr Status StatusProfileNotFound = -163;

// Profile names are at most this many UTF-16 units, the kit's text ending with a zero.
constexpr std::size_t MaxNameLength = 2047;

struct SessionObject;
using Session = SessionObject*;
struct ProfileObject;
using Profile = ProfileObject*;

Status initialize();
Status createSession(Session& session);
Status loadSettings(Session session);
Status findProfileByName(Session session, const std::u16string& name, Profile& profile);
Status deleteProfile(Session session, Profile profile);
Status saveSettings(Session session);
Status destroySession(Session session);
// The kit's text for a status, at most 63 characters.
std::string errorMessage(Status status);

} // namespace vx::os::nvapi
