#pragma once
// The two exports of the driver core: the only symbols the library shows.

#include "core/entry/HostTables.h"
#include "os/LibraryExport.h"

#include <cstdint>

extern "C" {

// -22 for a null table (nothing else happens); -1 when the core runs already (a second
// initialisation without unload is refused and changes nothing) or its start failed; else 0,
// with the host table copied and the entry table filled.
VX_LIBRARY_EXPORT std::int32_t muxcoreInitialize(const _MUXCOREDDI_HOST* host,
                                                 _MUXCOREDDI_ENTRY* entry);
// Closes the entry slots, waits for the calls inside them, stops the core: 0, or -1 when the
// stop failed.
VX_LIBRARY_EXPORT std::int32_t muxcoreUnload();

} // extern "C"
