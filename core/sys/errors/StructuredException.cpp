/*
 * Turns a numeric platform exception code into readable text. The constructor looks the code up
 * through structuredExceptionName and builds the whole message once, so text() later only hands
 * out a copy. A code outside the table still gives a usable message, since its digits stand in
 * front of the name.
 */
#include "core/sys/errors/StructuredException.h"

#include "core/sys/text/HexText.h"

namespace vx::sys {

// Compares all 32 bits: 0x80000005 differs from 0xC0000005 in one high bit and yields "Unknown".
std::string structuredExceptionName(std::uint32_t code) {
    switch (code) {
    case 0x80000001:
        return "Guard Page";
    case 0x80000002:
        return "Datatype Misalignment";
    case 0x80000003:
        return "Breakpoint";
    case 0x80000004:
        return "Single Step";
    case 0xC0000005:
        return "Access Violation";
    case 0xC0000006:
        return "In Page Error";
    case 0xC0000008:
        return "Invalid Handle";
    case 0xC000001D:
        return "Illegal Instruction";
    case 0xC0000025:
        return "Noncontinuable Exception";
    case 0xC0000026:
        return "Invalid Disposition";
    case 0xC000008C:
        return "Array Bounds Exceeded";
    case 0xC000008D:
        return "Float Denormal Operand";
    case 0xC000008E:
        return "Float Divide By Zero";
    case 0xC000008F:
        return "Float Inexact Result";
    case 0xC0000090:
        return "Float Invalid Operation";
    case 0xC0000091:
        return "Float Overflow";
    case 0xC0000092:
        return "Float Stack Check";
    case 0xC0000093:
        return "Float Underflow";
    case 0xC0000094:
        return "Integer Divide By Zero";
    case 0xC0000095:
        return "Integer Overflow";
    case 0xC0000096:
        return "Private Instruction";
    case 0xC00000FD:
        return "Stack Overflow";
    default:
        return "Unknown";
    }
}

// For 0xC0000094 the text is "Structured Exception C0000094 Integer Divide By Zero".
StructuredException::StructuredException(std::uint32_t code)
    : code_(code),
      text_("Structured Exception " + U32ToHexString(code) + " " + structuredExceptionName(code)) {}

} // namespace vx::sys
