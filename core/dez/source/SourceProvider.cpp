/*
 * Keeps the book of sources handed out as raw pointers. acquireSource moves ownership from the
 * factory's result to the list, and releaseSource takes it back to destroy the source. The lock
 * guards the list.
 */
#include "core/dez/source/SourceProvider.h"

#include "core/sys/assert/Assert.h"

#include <algorithm>

namespace vx::dez {

SourceProviderCommon::SourceProviderCommon(std::unique_ptr<IConfigurableSourceFactory> factory)
    : factory_(std::move(factory)) {}

SourceProviderCommon::~SourceProviderCommon() {
    sys::ScopedLock lock(lock_);
    if (!sources_.empty())
        VX_ASSERT_FAILED("every source given back before the provider goes");
}

IConfigurableSource* SourceProviderCommon::acquireSource(Configuration& configuration) {
    std::unique_ptr<IConfigurableSource> source = factory_->create(configuration);
    if (!source)
        return nullptr;
    sys::ScopedLock lock(lock_);
    // Recorded while the unique_ptr still owns it: should push_back throw, the source is
    // destroyed, not leaked.
    sources_.push_back(source.get());
    return source.release();
}

void SourceProviderCommon::releaseSource(IConfigurableSource* source) {
    if (source == nullptr)
        return;
    sys::ScopedLock lock(lock_);
    // Looked up by address, so a second release of the same pointer finds no entry and does not
    // delete twice.
    const auto found = std::find(sources_.begin(), sources_.end(), source);
    if (found == sources_.end()) {
        VX_ASSERT_FAILED("released source was handed out by this provider");
        return;
    }
    sources_.erase(found);
    // Handed out by acquireSource, which gave up its ownership to the list.
    std::unique_ptr<IConfigurableSource> owned(source);
}

std::size_t SourceProviderCommon::sourceCount() const {
    sys::ScopedLock lock(lock_);
    return sources_.size();
}

} // namespace vx::dez
