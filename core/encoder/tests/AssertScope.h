#pragma once
// Assertion failures recorded, logged only, in a system root of the test's own.

#include "core/sys/assert/AssertRecorder.h"
#include "os/Testing.h"

namespace vx::nazo::vx3::encoder::test {

struct AssertScope {
    os::testing::ScopedSystemRoot root;
    sys::assertion::AssertRecorder recorder;
    std::size_t count() const { return recorder.count(); }
};

} // namespace vx::nazo::vx3::encoder::test
