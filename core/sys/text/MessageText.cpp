/*
 * Builds a message by collecting arguments through a stream and then replacing the numbered marks
 * of a format. Each argument has to be closed before the text is composed; anything still in the
 * stream is left out and becomes part of the next argument. Composing uses up the arguments but
 * not the format, so the same object can serve again.
 */
#include "core/sys/text/MessageText.h"

#include "core/sys/text/HexText.h"
#include "core/sys/text/StringUtils.h"

#include <algorithm>

namespace vx::sys {

std::wstring getMessageText(std::uint32_t messageId) {
    return L"Message 0x" + toWide(U32ToHexString(messageId));
}

void MessageText::setFormat(const std::wstring& format) {
    format_ = format;
    arguments_.reserve(static_cast<std::size_t>(std::count(format.begin(), format.end(), L'%')));
}

void MessageText::endArgument() {
    std::wstring text = stream_.str();
    if (text.empty())
        return;
    arguments_.push_back(std::move(text));
    stream_.str(std::wstring());
    // Replacing the text does not reset the error state; without this, one failed write would
    // block every later argument.
    stream_.clear();
}

std::wstring MessageText::str() {
    std::size_t length = format_.size();
    for (const std::wstring& argument : arguments_)
        length += argument.size();
    std::wstring result;
    result.reserve(length);
    for (std::size_t i = 0; i < format_.size(); ++i) {
        const wchar_t c = format_[i];
        // A "%" at the very end has no partner and is copied as it is; the test also keeps the
        // read of the next character inside the format.
        if (c != L'%' || i + 1 == format_.size()) {
            result += c;
            continue;
        }
        const wchar_t next = format_[++i];
        if (next == L'%') {
            result += L'%';
        } else if (next >= L'1' && next <= L'9') {
            // "%1" is index 0; the same argument may be used more than once.
            const auto index = static_cast<std::size_t>(next - L'1');
            if (index < arguments_.size())
                result += arguments_[index];
        } else if (next != L'0') {
            result += L'%';
            result += next;
        }
    }
    arguments_.clear();
    return result;
}

} // namespace vx::sys
