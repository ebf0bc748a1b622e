/*
 * Answers message boxes from a stored setting instead of waiting for a user, and records each one
 * that succeeds. The answer and the record share one mutex-guarded model, so a test sets the
 * answer before the code under test runs and reads the record afterwards.
 */
#include "os/MessageBox.h"

#include "os/Error.h"
#include "os/linux/MessageBoxModel.h"
#include "os/linux/Utf8Names.h"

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

} // namespace

int showMessageBox(const std::string& text, const std::string& caption, std::uint32_t style) {
    MessageBoxModel& m = model();
    std::lock_guard guard(m.lock);
    // A failing box returns before the push, so it leaves no record.
    if (m.answer == 0) {
        setLastError(m.error);
        return 0;
    }
    m.shown.push_back({text, caption, style});
    return m.answer;
}

// Converts to UTF-8 first, so the record holds one text form for both overloads.
int showMessageBox(const std::wstring& text, const std::wstring& caption, std::uint32_t style) {
    return showMessageBox(linux_backend::utf8Name(text), linux_backend::utf8Name(caption), style);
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
    // Returns a copy, which later boxes do not change.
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
