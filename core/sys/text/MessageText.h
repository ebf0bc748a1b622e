#pragma once
// Composes exception messages from a numbered format and positional arguments.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vx::sys {

// The text of a message id. No message catalogue is installed, so it is "Message 0x" and the id
// in 8 upper-case hexadecimal digits.
std::wstring getMessageText(std::uint32_t messageId);

class MessageText {
public:
    // Stores the format and reserves one argument slot for every "%" in it.
    void setFormat(const std::wstring& format);
    // Arguments are written one at a time into this stream, each closed by endArgument().
    std::wostringstream& stream() { return stream_; }
    // Moves the stream's text to the argument list; an empty stream adds no argument, so the
    // next argument takes its number.
    void endArgument();
    // "%%" is "%", "%1".."%9" the argument (nothing when absent), "%0" nothing, any other "%x"
    // stays. Empties the argument list; the format stays.
    std::wstring str();

private:
    std::wostringstream stream_;
    std::wstring format_;
    std::vector<std::wstring> arguments_;
};

} // namespace vx::sys
