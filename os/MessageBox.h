#pragma once
// Message boxes shown to the interactive user.

#include <cstdint>
#include <string>

namespace vx::os {

// MessageBoxA without an owner window: shows the text and caption with the style bits (buttons,
// icon, modality) and returns when the user closes the box, with the id of the button pressed
// (1 OK). 0 with lastError() set when no box could be shown.
//
// Linux has no message boxes: the backend records each box for the test hooks and answers what
// a test told it to (OK by default).
int showMessageBox(const std::string& text, const std::string& caption, std::uint32_t style);
// The same through MessageBoxW, for texts outside the ANSI code page (a translated message);
// the Linux backend records them as UTF-8.
int showMessageBox(const std::wstring& text, const std::wstring& caption, std::uint32_t style);

} // namespace vx::os
