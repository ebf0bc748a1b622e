#pragma once
// The one report of a broken contract inside the core. What a failure does is read from the
// machine's "AssertBehaviour" setting at every failure: log it, show a box, write a crash dump,
// abort. When assertFailed returns, the caller goes on with its own handling of the failure.

#include "core/sys/text/StringUtils.h"

#include <cstdint>
#include <string>

namespace vx::sys {

void assertFailed(const std::wstring& expression, const std::wstring& file, std::uint32_t line);
void assertFailed(const std::wstring& file, std::uint32_t line);

// The "AssertBehaviour" bits of the "VextrelManager" group, read from the machine's values
// only; 3 when there is no value or it cannot be read.
int assertBehaviour();

} // namespace vx::sys

// Reports the failed condition, given as a text, at the calling line.
#define VX_ASSERT_FAILED(condition)                                                                \
    ::vx::sys::assertFailed(L"" condition, ::vx::sys::toWide(__FILE__),                            \
                            static_cast<std::uint32_t>(__LINE__))
