#include "os/NvApi.h"

// The kit's library is reached through entry points whose identifiers only NVIDIA's own kit
// defines; without it the installer has no NVIDIA settings to change.
namespace vx::os::nvapi {

Status initialize() {
    return StatusLibraryNotFound;
}
Status createSession(Session&) {
    return StatusLibraryNotFound;
}
Status loadSettings(Session) {
    return StatusLibraryNotFound;
}
Status findProfileByName(Session, const std::u16string&, Profile&) {
    return StatusLibraryNotFound;
}
Status deleteProfile(Session, Profile) {
    return StatusLibraryNotFound;
}
Status saveSettings(Session) {
    return StatusLibraryNotFound;
}
Status destroySession(Session) {
    return StatusLibraryNotFound;
}
std::string errorMessage(Status status) {
    return status == StatusOk ? "NVAPI_OK" : "NVAPI_LIBRARY_NOT_FOUND";
}

} // namespace vx::os::nvapi
