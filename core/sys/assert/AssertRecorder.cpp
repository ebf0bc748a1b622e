#include "core/sys/assert/AssertRecorder.h"

#include "core/sys/StringUtils.h"
#include "os/Registry.h"

#include <mutex>

namespace vx::sys::assertion {
namespace {

std::mutex& recorderLock() {
    static std::mutex lock;
    return lock;
}

AssertRecorder*& currentRecorder() {
    static AssertRecorder* recorder = nullptr;
    return recorder;
}

void setLogOnly() {
    namespace reg = os::registry;
    reg::Key key = nullptr;
    if (reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel\\VextrelManager",
                       reg::KeySetValue, false, key) != 0)
        return;
    const std::string logOnly = "1";
    reg::setValue(key, "AssertBehaviour", reg::RegSz, logOnly.data(),
                  static_cast<std::uint32_t>(logOnly.size()));
    reg::closeKey(key);
}

} // namespace

AssertRecorder::AssertRecorder() {
    setLogOnly();
    std::lock_guard guard(recorderLock());
    hidden_ = currentRecorder();
    currentRecorder() = this;
}

AssertRecorder::~AssertRecorder() {
    std::lock_guard guard(recorderLock());
    currentRecorder() = hidden_;
}

std::vector<RecordedFailure> AssertRecorder::failures() const {
    std::lock_guard guard(recorderLock());
    return failures_;
}

std::size_t AssertRecorder::count() const {
    std::lock_guard guard(recorderLock());
    return failures_.size();
}

void AssertRecorder::clear() {
    std::lock_guard guard(recorderLock());
    failures_.clear();
}

void recordFailure(const std::wstring* expression, const std::wstring& file, std::uint32_t line) {
    std::lock_guard guard(recorderLock());
    if (AssertRecorder* recorder = currentRecorder())
        recorder->failures_.push_back(
            {expression != nullptr ? toNarrow(*expression) : std::string(), toNarrow(file), line});
}

} // namespace vx::sys::assertion
