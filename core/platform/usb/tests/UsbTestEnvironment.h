#pragma once
// The world of the USB tests: a fresh modelled system whose machine settings make assertion
// failures log only and put the debug directory into a folder of its own.

#include <string>

namespace vx::sys::usb::testing {

// The debug directory of the tests, ending with the path separator.
const std::string& debugFolder();

// Writes a text value of the machine's group (Software\Vextrel\<group>); removes it for an empty
// text.
void setMachineValue(const std::string& group, const std::string& name, const std::string& text);

} // namespace vx::sys::usb::testing
