#pragma once
// Creates and destroys the virtual displays (sources) and decides their numbers, which are the
// host's display target ids: the configuration's preferred number when no live display has it,
// else the lowest free one, written back into the configuration. A made display is announced to
// the desktop manager; on release it is withdrawn and destroyed.
//
// acquireSource runs on the connection manager's thread; releaseSource on whichever thread drops
// the last reference to a source. The number set has its own lock, never held while the desktop
// manager or a source is called.

#include "core/dez/source/SourceProvider.h"
#include "core/entry/desktop/IDesktopManager.h"
#include "core/entry/director/SourceFactory.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace vx::tk::posixvxm {

struct SourceProviderEvent {
    static constexpr std::int32_t Added = 0;
    static constexpr std::int32_t Removing = 1;
    std::int32_t kind = Added;
    dez::IConfigurableSource* source = nullptr;
    std::int32_t number = -1;
};

class SourceProviderImpl : public virtual sys::Logger::Logged,
                           public dez::SourceProviderCommon,
                           public sys::EventTemplate<SourceProviderEvent>::Source {
public:
    // The desktop manager is borrowed and outlives the provider.
    SourceProviderImpl(IDesktopManager* desktopManager, SourceFactory factory);
    ~SourceProviderImpl() override;

    // Null when the configuration is no display configuration, no number is free, the factory
    // makes no display or the desktop manager refuses it; the number is free again then, also
    // when the factory throws (which reaches the caller).
    dez::IConfigurableSource* acquireSource(dez::Configuration& configuration) override;
    void releaseSource(dez::IConfigurableSource* source) override;
    std::unique_ptr<dez::Configuration> newConfiguration() const;

private:
    // The tests' view of the display numbers handed out.
    friend struct SourceProviderImplTestAccess;

    std::set<std::int32_t> numbersInUse() const;
    std::int32_t takeNumber(std::int32_t preferred);
    void freeNumber(std::int32_t number);

    mutable sys::CriticalSection numbersLock_;
    std::set<std::int32_t> numbers_;
    IDesktopManager* desktopManager_;
};

std::unique_ptr<SourceProviderImpl> createSourceProvider(IDesktopManager* desktopManager,
                                                         SourceFactory factory);

} // namespace vx::tk::posixvxm
