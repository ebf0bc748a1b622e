#pragma once
// Named shared memory: a paging-file-backed mapping that every process of the machine reaches by
// the same name. A new mapping is zero-filled; a name that exists opens that mapping.
//
// Linux has one namespace for named objects: "Global\" names and plain names of one text are the
// same object there. Permissions stand in for the access list: a mapping is the creator's alone
// until grantConsoleUser widens it.

#include "os/Handle.h"

#include <cstdint>
#include <string>

namespace vx::os::sharedmemory {

struct Mapping {
    Handle handle = nullptr;
    // True when the name named a mapping that other owners still hold (ERROR_ALREADY_EXISTS),
    // so that its content is theirs and must not be reset.
    bool openedExisting = false;
};

// CreateFileMappingA on the paging file, read and write pages, not inheritable. With
// restrictToAdministrators the mapping's access list grants every section right to the built-in
// administrators only, on systems after Windows 10 build 10586 (older ones and a descriptor that
// cannot be built get default security). Handle null and lastError() set on failure: 183 when
// the name is held by a mapping that this caller may not open.
Mapping createMapping(const std::string& name, std::uint64_t size, bool restrictToAdministrators);

// Adds an access entry for the user of the active console session (or, when there is none, the
// local-logon group): generic read, change owner and delete, and generic write when writable is
// set. False with lastError() set on failure.
bool grantConsoleUser(Handle mapping, bool writable);

// Maps size bytes of the mapping from offset 0 with every access right. Null and lastError() set
// on failure, among them a mapping smaller than size.
void* mapView(Handle mapping, std::uint64_t size);

bool unmapView(void* view, std::uint64_t size);

} // namespace vx::os::sharedmemory
