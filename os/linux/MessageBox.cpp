#include "os/MessageBox.h"

#include "os/Error.h"
#include "os/Testing.h"

#include <mutex>

namespace vx::os {

namespace {
struct MessageBoxModel {
    std::mutex lock;
    std::vector<testing::MessageBoxRecord> shown;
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
    if (m.answer == 0) {
        setLastError(m.error);
        return 0;
    }
    m.shown.push_back({text, caption, style});
    return m.answer;
}

namespace testing {

bool setMessageBoxAnswer(int answer, std::uint32_t error) {
    MessageBoxModel& m = model();
    std::lock_guard guard(m.lock);
    m.answer = answer;
    m.error = error;
    return true;
}

std::vector<MessageBoxRecord> shownMessageBoxes() {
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

} // namespace testing

} // namespace vx::os
