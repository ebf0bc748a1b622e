#pragma once
// The archives of tests/data, compiled into the test program (the tests also run under wine).

#include <string>

namespace vx::tk::installer::test {

// The bytes of the fixture of that file name; fails the test when there is none.
std::string archiveFixture(const std::string& name);

} // namespace vx::tk::installer::test
