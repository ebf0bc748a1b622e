#pragma once
// What can describe itself as a configuration record and be set from one.

#include "core/dez/config/Configuration.h"

#include <memory>

namespace vx::dez {

class IConfigurable {
public:
    virtual ~IConfigurable() = default;
    // An owned copy of the current configuration.
    virtual std::unique_ptr<Configuration> configuration() const = 0;
    virtual void setConfiguration(const Configuration& configuration) = 0;
};

} // namespace vx::dez
