/*
 * Makes and releases virtual displays and keeps the set of display numbers in use, which is shared
 * state read and changed under its own lock. Acquiring reserves a number, records it in the
 * configuration, lets the base class make the source, announces it to the desktop manager and then
 * notifies the listeners. A failure after the reservation gives the number back. Releasing frees
 * the number and tells listeners and desktop manager before the base class lets the source go.
 */
#include "core/entry/director/SourceProviderImpl.h"

#include "core/entry/director/SourceConfiguration.h"
#include "core/sys/assert/Assert.h"

#include <limits>

namespace vx::tk::posixvxm {

namespace source_provider {

// Adapts the plain function to the factory interface the base class takes. An empty function gives
// null here, where calling it would throw.
class FunctionSourceFactory : public dez::IConfigurableSourceFactory {
public:
    explicit FunctionSourceFactory(SourceFactory factory) : factory_(std::move(factory)) {}
    std::unique_ptr<dez::IConfigurableSource>
    create(const dez::Configuration& configuration) override {
        return factory_ ? factory_(configuration) : nullptr;
    }

private:
    SourceFactory factory_;
};

} // namespace source_provider

SourceProviderImpl::SourceProviderImpl(IDesktopManager* desktopManager, SourceFactory factory)
    : sys::Identity("SourceProviderImpl", nullptr), sys::Logger::Logged("SourceProviderImpl"),
      dez::SourceProviderCommon(
          std::make_unique<source_provider::FunctionSourceFactory>(std::move(factory))),
      desktopManager_(desktopManager) {}

SourceProviderImpl::~SourceProviderImpl() {
    sys::ScopedLock lock(numbersLock_);
    numbers_.clear();
}

std::unique_ptr<SourceProviderImpl> createSourceProvider(IDesktopManager* desktopManager,
                                                         SourceFactory factory) {
    return std::make_unique<SourceProviderImpl>(desktopManager, std::move(factory));
}

std::unique_ptr<dez::Configuration> SourceProviderImpl::newConfiguration() const {
    return std::make_unique<SourceConfiguration>();
}

std::set<std::int32_t> SourceProviderImpl::numbersInUse() const {
    sys::ScopedLock lock(numbersLock_);
    return numbers_;
}

// Chooses and reserves in one locked step, so two callers cannot get the same number. A free
// preferred number wins, otherwise the lowest free one is taken; NoDisplayNumber means that
// nothing was reserved.
std::int32_t SourceProviderImpl::takeNumber(std::int32_t preferred) {
    sys::ScopedLock lock(numbersLock_);
    if (preferred < SourceConfiguration::NoDisplayNumber) {
        // A target id is never negative: such a stored number counts as no preference.
        VX_LOG(sys::Logger::Error) << "preferred display number " << preferred << " refused";
        preferred = SourceConfiguration::NoDisplayNumber;
    }
    if (preferred != SourceConfiguration::NoDisplayNumber && numbers_.count(preferred) == 0) {
        numbers_.insert(preferred);
        return preferred;
    }
    if (preferred != SourceConfiguration::NoDisplayNumber)
        VX_LOG(sys::Logger::Debug) << "display number " << preferred << " is in use";
    // The set is in ascending order, so candidate moves up past used numbers until the first gap.
    // With 0, 1 and 3 in use it becomes 1, then 2, and the 3 ends the loop, so 2 is taken; an
    // empty set gives 0.
    std::int32_t candidate = 0;
    for (const std::int32_t used : numbers_) {
        if (used < candidate)
            continue;
        if (used != candidate)
            break;
        // Tested before the increment, which would overflow the signed number.
        if (candidate == std::numeric_limits<std::int32_t>::max()) {
            VX_LOG(sys::Logger::Warn) << "no display number is free";
            return SourceConfiguration::NoDisplayNumber;
        }
        ++candidate;
    }
    VX_LOG(sys::Logger::Debug) << "display number " << candidate << " is free";
    numbers_.insert(candidate);
    return candidate;
}

void SourceProviderImpl::freeNumber(std::int32_t number) {
    sys::ScopedLock lock(numbersLock_);
    const bool erased = numbers_.erase(number) != 0;
    VX_LOG(sys::Logger::Debug) << "display number " << number
                               << (erased ? " freed" : " was not in use");
}

dez::IConfigurableSource* SourceProviderImpl::acquireSource(dez::Configuration& configuration) {
    auto* display = dynamic_cast<SourceConfiguration*>(&configuration);
    if (display == nullptr) {
        VX_ASSERT_FAILED("configuration is a display source configuration");
        return nullptr;
    }
    const std::int32_t preferred = display->preferredDisplayNumber();
    const std::int32_t number = takeNumber(preferred);
    if (number == SourceConfiguration::NoDisplayNumber) {
        display->setPreferredDisplayNumber(number);
        VX_LOG(sys::Logger::Error) << "no display number for a new display";
        return nullptr;
    }
    // Must happen before the source is made, since the factory reads the number from the
    // configuration. If 2 is preferred but in use and 0 is free, the configuration now says 0.
    if (number != preferred)
        display->setPreferredDisplayNumber(number);

    dez::IConfigurableSource* source = nullptr;
    try {
        source = SourceProviderCommon::acquireSource(configuration);
    } catch (...) {
        // The number is already reserved; without this an exception would leave it marked as used
        // with no display behind it.
        freeNumber(number);
        throw;
    }
    if (source == nullptr) {
        VX_LOG(sys::Logger::Error) << "no display made for number " << number;
        freeNumber(number);
        return nullptr;
    }
    auto* virtualDisplay = dynamic_cast<IVirtualDisplay*>(source);
    if (virtualDisplay == nullptr) {
        VX_LOG(sys::Logger::Error)
            << "the source made for number " << number << " is no virtual display";
    } else if (!desktopManager_->displayAdded(virtualDisplay, static_cast<std::uint32_t>(number))) {
        VX_LOG(sys::Logger::Error) << "display " << number << " refused by the desktop manager";
        // Null marks both failures, so a refused display shares the cleanup below with a source
        // that is no virtual display.
        virtualDisplay = nullptr;
    }
    if (virtualDisplay == nullptr) {
        freeNumber(number);
        SourceProviderCommon::releaseSource(source);
        return nullptr;
    }
    VX_LOG(sys::Logger::Debug) << "display " << number << " added";
    // Raised last, so listeners hear only of displays the desktop manager has accepted.
    notify(SourceProviderEvent{SourceProviderEvent::Added, source, number});
    return source;
}

void SourceProviderImpl::releaseSource(dez::IConfigurableSource* source) {
    if (source == nullptr)
        return;
    VX_LOG(sys::Logger::Debug) << "releasing a display";
    // The provider keeps no table from source to number, so the number is read back from the
    // source's own configuration, which has to carry the one given in acquireSource.
    const std::unique_ptr<dez::Configuration> copy = source->configuration();
    if (const auto* display = dynamic_cast<const SourceConfiguration*>(copy.get())) {
        const std::int32_t number = display->preferredDisplayNumber();
        freeNumber(number);
        notify(SourceProviderEvent{SourceProviderEvent::Removing, source, number});
    }
    if (auto* virtualDisplay = dynamic_cast<IVirtualDisplay*>(source))
        desktopManager_->displayRemoved(virtualDisplay);
    // Last, because the listeners and the desktop manager above are still handed the source
    // pointer.
    SourceProviderCommon::releaseSource(source);
}

} // namespace vx::tk::posixvxm
