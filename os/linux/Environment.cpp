/*
 * Reads and sets variables of the process environment, converting between wide strings and UTF-8.
 */
#include "os/Environment.h"

#include "os/Error.h"
#include "os/linux/Utf8Names.h"

#include <cstdlib>

namespace vx::os {

bool environmentVariable(const std::wstring& name, std::wstring& value) {
    const char* text = std::getenv(linux_backend::utf8Name(name).c_str());
    // A variable set to an empty value is reported as not found, just like an unset one.
    if (text == nullptr || *text == '\0') {
        setLastError(ErrorEnvvarNotFound);
        return false;
    }
    value = linux_backend::wideName(text);
    return true;
}

bool setEnvironmentVariable(const std::wstring& name, const std::wstring& value) {
    // The 1 makes setenv replace an existing value.
    if (::setenv(linux_backend::utf8Name(name).c_str(), linux_backend::utf8Name(value).c_str(),
                 1) != 0) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    return true;
}

} // namespace vx::os
