/*
 * Passes device events to the current state and the states' context calls on to the viewer, with a
 * log line for both. The object plays two roles: the viewer drives it as a state, while the states
 * it owns know it as their context. A transition therefore comes back through setState while run
 * is still inside the event that caused it, and state_ may point to another object when that event
 * returns.
 */
#include "core/viewer/states/NazoViewerStateLoggingProxy.h"

#include "core/sys/text/StringUtils.h"

namespace vx::viewer::nazo {

// The first state receives *this while name_ is not yet built. That works because
// makeDisconnectedState only stores the reference and calls nothing on it.
NazoViewerStateLoggingProxy::NazoViewerStateLoggingProxy(INazoViewerStateContext& viewer,
                                                         const std::string& viewerName)
    : sys::Identity("NazoViewerStateLoggingProxy", nullptr), sys::Logger::Logged(
                                                                 "NazoViewerStateLoggingProxy",
                                                                 viewerName),
      viewer_(viewer), state_(makeDisconnectedState(*this)), name_(viewerName) {}

void NazoViewerStateLoggingProxy::run(const char* operation, void (INazoViewerState::*call)()) {
    VX_LOG(logLevel_) << operation << " of " << name_ << " in " << state_->name();
    // The state may replace itself during the call: remember its name first.
    const std::string stateName = state_->name();
    // Only forbidden transitions stop here. Another exception, for example one thrown by the
    // viewer inside a context call, passes through to the caller of the event.
    try {
        (state_.get()->*call)();
    } catch (const NazoViewerStateError& error) {
        VX_LOG(sys::Logger::Error)
            << name_ << " in " << stateName << ": " << sys::toNarrow(error.getText());
    }
}

void NazoViewerStateLoggingProxy::monitorConnected() {
    run("monitorConnected", &INazoViewerState::monitorConnected);
}

void NazoViewerStateLoggingProxy::monitorDisconnected() {
    run("monitorDisconnected", &INazoViewerState::monitorDisconnected);
}

void NazoViewerStateLoggingProxy::nazoDisconnected() {
    run("nazoDisconnected", &INazoViewerState::nazoDisconnected);
}

void NazoViewerStateLoggingProxy::monitorChanged() {
    run("monitorChanged", &INazoViewerState::monitorChanged);
}

void NazoViewerStateLoggingProxy::acquire() {
    run("acquire", &INazoViewerState::acquire);
}

void NazoViewerStateLoggingProxy::released() {
    run("released", &INazoViewerState::released);
}

bool NazoViewerStateLoggingProxy::isAcquireBlocked() const {
    const bool blocked = state_->isAcquireBlocked();
    VX_LOG(logLevel_) << "isAcquireBlocked of " << name_ << " in " << state_->name() << ": "
                      << blocked;
    return blocked;
}

void NazoViewerStateLoggingProxy::setState(std::unique_ptr<INazoViewerState> state) {
    // The line must come before the move, while state_ still names the old state. The new state
    // must not be null, since its name is read here.
    VX_LOG(logLevel_) << name_ << ": " << state_->name() << " -> " << state->name();
    // This destroys the state whose method is still running further up the stack, so neither that
    // method nor run may use the old object after returning from here.
    state_ = std::move(state);
}

void NazoViewerStateLoggingProxy::logContextCall(const char* operation) const {
    // States make their context calls before moving on, so the name logged is that of the state
    // being left.
    VX_LOG(logLevel_) << operation << " of " << name_ << " in " << state_->name();
}

void NazoViewerStateLoggingProxy::onMonitorConnected() {
    logContextCall("onMonitorConnected");
    viewer_.onMonitorConnected();
}

void NazoViewerStateLoggingProxy::onMonitorDisconnected() {
    logContextCall("onMonitorDisconnected");
    viewer_.onMonitorDisconnected();
}

void NazoViewerStateLoggingProxy::onNazoDisconnected() {
    logContextCall("onNazoDisconnected");
    viewer_.onNazoDisconnected();
}

void NazoViewerStateLoggingProxy::refreshBlanking() {
    logContextCall("refreshBlanking");
    viewer_.refreshBlanking();
}

bool NazoViewerStateLoggingProxy::isPersistentDisplay() {
    logContextCall("isPersistentDisplay");
    return viewer_.isPersistentDisplay();
}

} // namespace vx::viewer::nazo
