/*
 * Models the NVAPI profile settings in memory. A session loads a copy of the saved profile names,
 * deletes from that copy, and changes the saved list only through saveSettings. The API calls go
 * through nvRecord, which logs the call's name in the shared Model and returns the fault a test
 * set for it, ending the call before its work. Model's mutex guards the shared state, while a
 * session has no lock of its own.
 */
#include "os/NvApi.h"

#include "os/linux/NvApiModel.h"

#include <algorithm>
#include <memory>

namespace vx::os {

namespace linux_backend::nvapi {

Model& Model::instance() {
    static Model model;
    return model;
}

} // namespace linux_backend::nvapi

namespace nvapi {

struct SessionObject {
    // The settings as loaded into the session, changed there until they are saved.
    std::vector<std::u16string> profiles;
    // Profile handles point at these objects. The unique_ptr keeps their addresses fixed while the
    // vector grows, and they live until destroySession deletes the session.
    std::vector<std::unique_ptr<ProfileObject>> found;
};

struct ProfileObject {
    std::u16string name;
};

namespace {

using linux_backend::nvapi::Model;

constexpr Status StatusError = -1;
constexpr Status StatusInvalidArgument = -5;

// Records the call; its fault when a test set one.
Status nvRecord(const std::string& call) {
    Model& model = Model::instance();
    // Released on return, because loadSettings and saveSettings lock the same non-recursive mutex
    // afterwards.
    std::lock_guard guard(model.lock);
    // Logged before the fault is looked up, so a call made to fail still shows in the log.
    model.calls.push_back(call);
    const auto fault = model.faults.find(call);
    return fault == model.faults.end() ? StatusOk : fault->second;
}

} // namespace

Status initialize() {
    return nvRecord("NvAPI_Initialize");
}

Status createSession(Session& session) {
    if (const Status status = nvRecord("NvAPI_DRS_CreateSession"))
        return status;
    session = new SessionObject();
    return StatusOk;
}

Status loadSettings(Session session) {
    if (session == nullptr)
        return StatusInvalidArgument;
    if (const Status status = nvRecord("NvAPI_DRS_LoadSettings"))
        return status;
    Model& model = Model::instance();
    std::lock_guard guard(model.lock);
    // Replaces the session's whole list, so deletions not yet saved are lost.
    session->profiles = model.saved;
    return StatusOk;
}

Status findProfileByName(Session session, const std::u16string& name, Profile& profile) {
    if (session == nullptr || name.size() > MaxNameLength)
        return StatusInvalidArgument;
    if (const Status status = nvRecord("NvAPI_DRS_FindProfileByName"))
        return status;
    if (std::find(session->profiles.begin(), session->profiles.end(), name) ==
        session->profiles.end())
        return StatusProfileNotFound;
    // Each successful search adds a new object, so finding one name twice gives two different
    // handles.
    session->found.push_back(std::make_unique<ProfileObject>(ProfileObject{name}));
    profile = session->found.back().get();
    return StatusOk;
}

Status deleteProfile(Session session, Profile profile) {
    if (session == nullptr || profile == nullptr)
        return StatusInvalidArgument;
    if (const Status status = nvRecord("NvAPI_DRS_DeleteProfile"))
        return status;
    auto& profiles = session->profiles;
    // Matched by name, not by handle: with one profile of that name, a second handle to it gets
    // StatusError once the first has deleted it.
    const auto at = std::find(profiles.begin(), profiles.end(), profile->name);
    if (at == profiles.end())
        return StatusError;
    profiles.erase(at);
    return StatusOk;
}

Status saveSettings(Session session) {
    if (session == nullptr)
        return StatusInvalidArgument;
    if (const Status status = nvRecord("NvAPI_DRS_SaveSettings"))
        return status;
    Model& model = Model::instance();
    std::lock_guard guard(model.lock);
    // Overwrites the saved list as a whole; when two sessions loaded the same list, the last to
    // save wins.
    model.saved = session->profiles;
    return StatusOk;
}

Status destroySession(Session session) {
    if (session == nullptr)
        return StatusInvalidArgument;
    const Status status = nvRecord("NvAPI_DRS_DestroySession");
    // Deleted even when a fault is returned, so the session and its profile handles are gone
    // whatever the status.
    delete session;
    return status;
}

std::string errorMessage(Status status) {
    switch (status) {
    case StatusOk:
        return "NVAPI_OK";
    case StatusLibraryNotFound:
        return "NVAPI_LIBRARY_NOT_FOUND";
    case StatusProfileNotFound:
        return "NVAPI_PROFILE_NOT_FOUND";
    case StatusInvalidArgument:
        return "NVAPI_INVALID_ARGUMENT";
    default:
        return "NVAPI_ERROR";
    }
}

} // namespace nvapi
} // namespace vx::os
