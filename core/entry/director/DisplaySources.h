#pragma once
// The virtual displays the core makes for its source provider: one `Source` per display
// configuration, with the frame update framework's canvas, the painter of the host's frames and
// the "Core" settings.

#include "core/dez/source/SourceProvider.h"
#include "core/entry/director/SourceProviderImpl.h"

#include <memory>

namespace vx::tk::posixvxm {

// The configuration should be a SourceConfiguration; a display made from another kind has no
// mode, number or device information of its own.
std::unique_ptr<dez::IConfigurableSource>
createDisplaySource(const dez::Configuration& configuration);

} // namespace vx::tk::posixvxm
