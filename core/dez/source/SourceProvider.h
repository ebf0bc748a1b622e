#pragma once
// The source side's provider: hands out sources (virtual displays) to the connection manager
// and takes them back. SourceProviderCommon keeps every source handed out and not yet given
// back, under its lock, so acquire and release may come from different threads; the provider
// must outlive its sources. SourceProvider<S> makes sources of one concrete class.

#include "core/dez/config/Configuration.h"
#include "core/dez/source/ISource.h"
#include "core/sys/threads/CriticalSection.h"

#include <list>
#include <memory>

namespace vx::dez {

class ISourceProvider {
public:
    virtual ~ISourceProvider() = default;
    // A derived provider may change the configuration.
    virtual IConfigurableSource* acquireSource(Configuration& configuration) = 0;
    virtual void releaseSource(IConfigurableSource* source) = 0;
    // What the connection manager records the source under.
    virtual IConfigurableSource* sourceHandle(IConfigurableSource* source) = 0;
};

class IConfigurableSourceFactory {
public:
    virtual ~IConfigurableSourceFactory() = default;
    virtual std::unique_ptr<IConfigurableSource> create(const Configuration& configuration) = 0;
};

class SourceProviderCommon : public ISourceProvider {
public:
    explicit SourceProviderCommon(std::unique_ptr<IConfigurableSourceFactory> factory);
    // Sources still handed out are reported as an assertion failure and left alive: their
    // holders still use them.
    ~SourceProviderCommon() override;
    SourceProviderCommon(const SourceProviderCommon&) = delete;
    SourceProviderCommon& operator=(const SourceProviderCommon&) = delete;

    // Creates the source outside the lock; a factory failure reaches the caller.
    IConfigurableSource* acquireSource(Configuration& configuration) override;
    // Null: nothing. A source this provider does not hold is an assertion failure and is not
    // destroyed. Destroys the source under the lock.
    void releaseSource(IConfigurableSource* source) override;
    IConfigurableSource* sourceHandle(IConfigurableSource* source) override { return source; }

private:
    // The tests' view of how many sources it holds.
    friend struct SourceProviderCommonTestAccess;

    std::size_t sourceCount() const;

    mutable sys::CriticalSection lock_;
    std::list<IConfigurableSource*> sources_;
    std::unique_ptr<IConfigurableSourceFactory> factory_;
};

template <class S> class SourceProvider : public SourceProviderCommon {
public:
    class ConfigurableSourceFactory : public IConfigurableSourceFactory {
    public:
        std::unique_ptr<IConfigurableSource> create(const Configuration& configuration) override {
            return std::make_unique<S>(configuration);
        }
    };

    SourceProvider() : SourceProviderCommon(std::make_unique<ConfigurableSourceFactory>()) {}
};

} // namespace vx::dez
