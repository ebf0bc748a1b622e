#pragma once

#include "core/dez/config/Configuration.h"
#include "core/dez/source/ISource.h"

#include <functional>
#include <memory>

namespace vx::tk::posixvxm {

// Makes one virtual display from its configuration (a SourceConfiguration that carries the
// decided number). The display must also be the source's IVirtualDisplay.
using SourceFactory =
    std::function<std::unique_ptr<dez::IConfigurableSource>(const dez::Configuration&)>;

} // namespace vx::tk::posixvxm
