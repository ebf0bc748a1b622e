#pragma once
// The viewer-provider thread: owns the viewer manager and runs, in this order of priority, the
// queued power changes, the callers' commands and the commands the manager and the viewers post
// to themselves. A failure of one command or posted call is handed back or logged; it never
// ends the thread.

#include "core/sys/engines/CommandQueue.h"
#include "core/sys/engines/ThreadEngine.h"
#include "core/sys/threads/Flag.h"
#include "core/viewer/manager/IViewerManager.h"
#include "core/viewer/provider/ViewerFactories.h"
#include "core/viewer/provider/ViewerProviderCommand.h"

#include <atomic>
#include <memory>

namespace vx::viewer::nazo {

using ViewerProviderThreadEngine =
    sys::ThreadEngine<ViewerProviderCommand*, dez::ViewerProviderEvent, ViewerProviderState::Enum,
                      10>;

class ViewerProviderEngine : public ViewerProviderThreadEngine::Engine,
                             public sys::EventTemplate<dez::ViewerProviderEvent>::Handler,
                             public sys::EventTemplate<NazoViewerProviderEvent>::Source,
                             public sys::EventTemplate<NazoViewerProviderEvent>::Handler,
                             public sys::EventTemplate<NazoViewerEvent>::Handler,
                             public sys::EventTemplate<NazoViewerEvent>::Source,
                             public sys::EventTemplate<sys::PowerChangeEvent>::Handler,
                             public sys::EventTemplate<sys::PowerChangeEvent>::Source {
public:
    // Builds the viewer manager on the calling thread: viewers of devices available now exist
    // when the constructor returns.
    explicit ViewerProviderEngine(ViewerManagerFactory& managerFactory);
    ~ViewerProviderEngine() override;

    // The thread stays in its first state until this call, so that no event is raised before
    // the controller listens.
    void release() { released_.raise(); }
    // The controller's stop command. It lives here, not on the stack of the controller's
    // destructor: an engine abandoned after the bounded wait for its thread may still read it.
    ViewerProviderCommand& stopRecord() { return stopRecord_; }

    void handle(const sys::EventTemplate<dez::ViewerProviderEvent>::Source* source,
                const dez::ViewerProviderEvent& event) override;
    void handle(const sys::EventTemplate<NazoViewerProviderEvent>::Source* source,
                const NazoViewerProviderEvent& event) override;
    void handle(const sys::EventTemplate<NazoViewerEvent>::Source* source,
                const NazoViewerEvent& event) override;
    // Suspend is passed on to the controller (which waits for its command); every other power
    // change is queued for this thread.
    void handle(const sys::EventTemplate<sys::PowerChangeEvent>::Source* source,
                const sys::PowerChangeEvent& event) override;

protected:
    void run() override;

private:
    void runOnce();
    void runCommands();
    void execute(ViewerProviderCommand& command);
    // One posted call, or all of them.
    void runPosted(sys::CommandQueue& queue, bool all);
    NazoViewerEvent annotateModeRestricted(const NazoViewerEvent& event);

    sys::Flag released_{false, true};
    sys::CommandQueue commands_{"ViewerProvider"};
    // At most this many power changes wait for the thread; later ones are dropped.
    static constexpr std::int32_t PowerQueueLimit = 100;
    sys::CommandQueue powerEvents_{"ViewerProviderPower"};
    std::atomic<std::int32_t> queuedPowerEvents_{0};
    std::unique_ptr<IViewerManager> manager_;
    ViewerProviderCommand stopRecord_;
};

} // namespace vx::viewer::nazo
