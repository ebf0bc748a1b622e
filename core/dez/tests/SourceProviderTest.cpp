/*
 * Checks who owns a source that a provider has handed out. The provider lists it and destroys it
 * when it is given back, while a pointer that is not on the list is reported and left alone.
 * CountedSource counts its living objects, which makes each destruction visible.
 */
#include "core/dez/source/SourceProvider.h"
#include "core/sys/assert/AssertRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::dez {

struct SourceProviderCommonTestAccess {
    static std::size_t sourceCount(const SourceProviderCommon& provider) {
        return provider.sourceCount();
    }
};

namespace {

class CountedSource : public IConfigurableSource {
public:
    explicit CountedSource(const Configuration&) { ++alive; }
    ~CountedSource() override { --alive; }
    ISource* asSource() override { return nullptr; }
    std::unique_ptr<Configuration> configuration() const override { return nullptr; }
    void setConfiguration(const Configuration&) override {}

    // One count for all instances, so a test has to destroy every source it makes or a later count
    // starts too high.
    static inline int alive = 0;
};

class FailingFactory : public IConfigurableSourceFactory {
public:
    std::unique_ptr<IConfigurableSource> create(const Configuration&) override {
        throw std::runtime_error("no display");
    }
};

TEST(SourceProvider, GivesBackOnlyWhatItHandedOut) {
    Configuration configuration("DesktopConfiguration");
    auto provider = std::make_unique<SourceProvider<CountedSource>>();
    IConfigurableSource* first = provider->acquireSource(configuration);
    IConfigurableSource* second = provider->acquireSource(configuration);
    EXPECT_EQ(CountedSource::alive, 2);
    EXPECT_EQ(provider->sourceHandle(first), first);
    // Null is accepted and takes no source with it: only the next call brings the count from 2 to
    // 1.
    provider->releaseSource(nullptr);
    provider->releaseSource(first);
    EXPECT_EQ(CountedSource::alive, 1);
    {
        sys::assertion::AssertRecorder recorder;
        // first points at a destroyed object by now, so the provider has to decide by the address
        // alone.
        provider->releaseSource(first);
        // Lives on the stack, so a provider that deleted it would cause undefined behaviour.
        CountedSource foreign(configuration);
        provider->releaseSource(&foreign);
        EXPECT_EQ(recorder.count(), 2u) << "a source given back twice, one never handed out";
        EXPECT_EQ(SourceProviderCommonTestAccess::sourceCount(*provider), 1u);
    }
    {
        sys::assertion::AssertRecorder recorder;
        provider.reset();
        EXPECT_EQ(recorder.count(), 1u) << "a provider gone before its source";
    }
    EXPECT_EQ(CountedSource::alive, 1) << "the source still in use is left alive";
    // Takes over the source that the provider left behind, so that it is destroyed and the count
    // returns to 0.
    std::unique_ptr<IConfigurableSource> last(second);
}

TEST(SourceProvider, AFactoryFailureReachesTheCallerAndListsNothing) {
    Configuration configuration("DesktopConfiguration");
    SourceProviderCommon provider(std::make_unique<FailingFactory>());
    EXPECT_THROW(provider.acquireSource(configuration), std::runtime_error);
    EXPECT_EQ(SourceProviderCommonTestAccess::sourceCount(provider), 0u);
}

} // namespace
} // namespace vx::dez
