#pragma once
// The tray utility's one thread that talks to the add-on library: polls the loader, pumps the
// library's messages (its callbacks run inside) and asks every display for its panel
// properties, about once a second until it is stopped.

#include "core/sys/threads/IWaitable.h"
#include "core/sys/threads/Thread.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vx::app::tray {

class ApiPumpThread final : public sys::Thread {
public:
    static constexpr std::uint32_t PumpTimeoutMs = 200;
    static constexpr std::uint32_t PassPauseMs = 1000;

    ApiPumpThread();
    // Stops and joins the thread.
    ~ApiPumpThread() override;

    // Ends the thread's loop (its current pump call first) and waits until it has ended, so
    // that no library callback can run afterwards. Any thread but the pump thread.
    void stop();

    // Asks every pump thread of the process to end after its current pass, without waiting:
    // lock-free, so that a console control handler may call it.
    static void requestStop();

protected:
    void run() override;

private:
    std::mutex lock_;
    std::condition_variable stopped_;
    bool stopping_ = false;
};

} // namespace vx::app::tray
