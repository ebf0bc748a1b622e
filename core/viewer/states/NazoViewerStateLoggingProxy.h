#pragma once
// Stands between a viewer and its acquisition state: owns the current state, logs every call
// and transition, and turns a forbidden transition into an error line instead of a failure of
// the event handling that asked for it.

#include "core/sys/logger/Logged.h"
#include "core/viewer/states/NazoViewerState.h"

#include <memory>
#include <string>

namespace vx::viewer::nazo {

class NazoViewerStateLoggingProxy : public INazoViewerState,
                                    public INazoViewerStateContext,
                                    public virtual sys::Logger::Logged {
public:
    // Starts in the disconnected state; the viewer context outlives the proxy.
    NazoViewerStateLoggingProxy(INazoViewerStateContext& viewer, const std::string& viewerName);

    void monitorConnected() override;
    void monitorDisconnected() override;
    void nazoDisconnected() override;
    void monitorChanged() override;
    void acquire() override;
    void released() override;
    bool isAcquireBlocked() const override;
    std::string name() const override { return state_->name(); }

    void setState(std::unique_ptr<INazoViewerState> state) override;
    void onMonitorConnected() override;
    void onMonitorDisconnected() override;
    void onNazoDisconnected() override;
    void refreshBlanking() override;
    bool isPersistentDisplay() override;

private:
    void run(const char* operation, void (INazoViewerState::*call)());
    void logContextCall(const char* operation) const;

    INazoViewerStateContext& viewer_;
    std::unique_ptr<INazoViewerState> state_;
    std::string name_;
    int logLevel_ = 5;
};

} // namespace vx::viewer::nazo
