#pragma once
// A viewer as the framework holds it: configurable, with its viewer part.

#include "core/dez/IViewer.h"
#include "core/dez/config/IConfigurable.h"

namespace vx::dez {

class IConfigurableViewer : public IConfigurable {
public:
    virtual IViewer* asViewer() = 0;
};

} // namespace vx::dez
