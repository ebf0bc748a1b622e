#pragma once
// Broken contracts inside this library (a caller passing more than a format holds, a field that
// does not fit its bits) are reported through the core's assertion handler, and the operation
// goes on.

#include "core/sys/assert/Assert.h"

// Evaluates to the condition, reporting it when it is false.
#define VX_MONITOR_CHECK(condition) ((condition) ? true : (VX_ASSERT_FAILED(#condition), false))
