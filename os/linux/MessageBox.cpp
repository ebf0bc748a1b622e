#include "os/MessageBox.h"

#include "os/Error.h"
#include "os/linux/MessageBoxModel.h"

#include <mutex>

namespace vx::os {

namespace {
struct MessageBoxModel {
    std::mutex lock;
    std::vector<linux_backend::ShownMessageBox> shown;
    int answer = 1;
    std::uint32_t error = ErrorSuccess;
};

MessageBoxModel& model() {
    static MessageBoxModel instance;
    return instance;
}

// UTF-16 code units (or wider characters) as UTF-8; a lone surrogate becomes U+FFFD.
std::string boxTextUtf8(const std::wstring& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const auto low = static_cast<std::uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
} // namespace

int showMessageBox(const std::string& text, const std::string& caption, std::uint32_t style) {
    MessageBoxModel& m = model();
    std::lock_guard guard(m.lock);
    if (m.answer == 0) {
        setLastError(m.error);
        return 0;
    }
    m.shown.push_back({text, caption, style});
    return m.answer;
}

int showMessageBox(const std::wstring& text, const std::wstring& caption, std::uint32_t style) {
    return showMessageBox(boxTextUtf8(text), boxTextUtf8(caption), style);
}

namespace linux_backend {

void setMessageBoxAnswer(int answer, std::uint32_t error) {
    MessageBoxModel& m = model();
    std::lock_guard guard(m.lock);
    m.answer = answer;
    m.error = error;
}

std::vector<ShownMessageBox> shownMessageBoxes() {
    MessageBoxModel& m = model();
    std::lock_guard guard(m.lock);
    return m.shown;
}

void clearMessageBoxes() {
    MessageBoxModel& m = model();
    std::lock_guard guard(m.lock);
    m.shown.clear();
    m.answer = 1;
    m.error = ErrorSuccess;
}

} // namespace linux_backend

} // namespace vx::os
