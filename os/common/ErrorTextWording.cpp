// Whether the system words its error texts as the tests quote them; the same check on every
// backend, since it asks the backend's own text.
#include "os/Error.h"
#include "os/ErrorText.h"
#include "os/Testing.h"

namespace vx::os::testing {

std::string errorTextsDifferReason() {
    const std::wstring windowsWording = L"The system cannot find the file specified.";
    const std::wstring text = systemErrorText(ErrorFileNotFound).value_or(L"");
    if (text == windowsWording)
        return {};
    std::string shown;
    for (const wchar_t c : text)
        shown += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    return "the system words its error texts its own way (error 2 is \"" + shown + "\")";
}

} // namespace vx::os::testing
