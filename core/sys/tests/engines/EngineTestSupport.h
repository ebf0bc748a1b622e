#pragma once
// The world of the engine tests: the process-wide log system writes into a sink the tests read,
// and the modelled registry lives in a fresh folder whose machine settings make assertion
// failures log only and put the debug directory (crash dumps) inside that folder.

#include <string>
#include <vector>

namespace vx::sys::test {

// The deciphered lines written since the last clearLines(), as "LEVEL<tab>message".
std::vector<std::string> loggedLines();
void clearLines();
// The lines of that level whose message contains the text.
std::vector<std::string> linesWith(const std::string& level, const std::string& text);

// Writes a text value of the machine's group (Software\Vextrel\<group>).
void setMachineValue(const std::string& group, const std::string& name, const std::string& text);
// Writes a number value there.
void setMachineNumber(const std::string& group, const std::string& name, std::uint32_t value);
void removeMachineValue(const std::string& group, const std::string& name);

// The folder of the modelled system (the registry's files).
const std::string& systemRootFolder();

} // namespace vx::sys::test
