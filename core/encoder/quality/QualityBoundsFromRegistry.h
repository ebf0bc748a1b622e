#pragma once
// The quality bounds of a settings group (Software\Vextrel\<group>, a user's values over the
// machine's), read again whenever the group changed since the last read.

#include "core/encoder/SettingsRetry.h"
#include "core/encoder/quality/QualityTypes.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/settings/PersistWatch.h"

#include <memory>
#include <string>

namespace vx::nazo::vx3::encoder {

class QualityBoundsFromRegistry final : public IQualityBounds, public sys::Logger::Logged {
public:
    explicit QualityBoundsFromRegistry(const std::string& group);
    ~QualityBoundsFromRegistry() override;

    // Byte fields take the low 8 bits of their setting. A registry failure, or a group that
    // cannot be watched because it is absent, keeps the values held; the group is read again
    // once the retry pause has passed.
    QualityBounds getBounds() override;

private:
    void refresh();
    std::string group_;
    sys::option::Int maxQVid_;
    sys::option::Int minQVid_;
    sys::option::Int maxQDesktop_;
    sys::option::Int minQDesktop_;
    sys::option::Int targetFramerate_;
    sys::option::Int mode_;
    sys::option::Bool largeScreenBoostCapable_;
    std::unique_ptr<sys::option::RegistryDataStore> store_;
    sys::PersistWatch watch_;
    SettingsRetry retry_;
};

} // namespace vx::nazo::vx3::encoder
