// The task pool on the system thread pool: a private pool of at most concurrency - 1 threads
// (the caller is the last one), one work object per loop submitted once per helper thread.

#include "os/TaskPool.h"
#include "os/common/ChunkedJob.h"
#include "os/common/TaskPoolArguments.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace vx::os {
namespace {

void CALLBACK runChunks(PTP_CALLBACK_INSTANCE, PVOID context, PTP_WORK) {
    static_cast<detail::ChunkedJob*>(context)->run();
}

class SystemTaskPool final : public TaskPool {
public:
    explicit SystemTaskPool(int concurrency) : concurrency_(concurrency) {
        InitializeThreadpoolEnvironment(&environment_);
        if (concurrency_ > 1) {
            pool_ = CreateThreadpool(nullptr);
            if (pool_ == nullptr)
                throw std::runtime_error("CreateThreadpool failed: " +
                                         std::to_string(GetLastError()));
            SetThreadpoolThreadMaximum(pool_, static_cast<DWORD>(concurrency_ - 1));
            if (!SetThreadpoolThreadMinimum(pool_, 1)) {
                const DWORD error = GetLastError();
                CloseThreadpool(pool_);
                throw std::runtime_error("SetThreadpoolThreadMinimum failed: " +
                                         std::to_string(error));
            }
            SetThreadpoolCallbackPool(&environment_, pool_);
        }
    }
    ~SystemTaskPool() override {
        DestroyThreadpoolEnvironment(&environment_);
        if (pool_ != nullptr)
            CloseThreadpool(pool_);
    }

    int maxConcurrency() const override { return concurrency_; }

    void parallelFor(std::size_t count, std::size_t chunk, const TaskRange& body) override {
        if (!detail::loopHasWork(count, chunk))
            return;
        detail::ChunkedJob job(count, chunk, body);
        std::size_t helpers = job.chunks() - 1;
        if (helpers > static_cast<std::size_t>(concurrency_ - 1))
            helpers = static_cast<std::size_t>(concurrency_ - 1);
        PTP_WORK work = nullptr;
        if (helpers > 0) {
            work = CreateThreadpoolWork(runChunks, &job, &environment_);
            // Without a work object the caller runs every chunk itself.
            if (work != nullptr)
                for (std::size_t i = 0; i < helpers; ++i)
                    SubmitThreadpoolWork(work);
        }
        job.run();
        if (work != nullptr) {
            // Every submitted callback runs (finding nothing left, at worst) and has returned
            // before the job leaves this frame.
            WaitForThreadpoolWorkCallbacks(work, FALSE);
            CloseThreadpoolWork(work);
        }
        job.rethrow();
    }

private:
    int concurrency_;
    TP_CALLBACK_ENVIRON environment_{};
    PTP_POOL pool_ = nullptr;
};

} // namespace

std::unique_ptr<TaskPool> createTaskPool(int maxConcurrency) {
    return std::make_unique<SystemTaskPool>(detail::checkedConcurrency(maxConcurrency));
}

} // namespace vx::os
