#pragma once
// The built-in answers of the add-on library's entries while the library is missing: no
// display, -8 for every other call, and a message pump that waits out its time-out so that a
// client's loop does not spin.

#include "monitor-tools/annex/AnnexApi.h"

namespace vx::annex {

const AnnexApiTable& dummyApiTable();

} // namespace vx::annex
