#pragma once
// The viewer side's provider as the connection manager sees it: hands out viewers (adapter
// outputs) by their configuration and announces viewers that come and go.

#include "core/dez/IConfigurableViewer.h"
#include "core/dez/config/Configuration.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::dez {

// Raised on the provider's own thread.
struct ViewerProviderEvent {
    static constexpr std::int32_t Available = 0;
    static constexpr std::int32_t NotAvailable = 1;

    std::int32_t kind = Available;
    // Also the name of the viewer's connection.
    std::string viewerName;
};

class IViewerProvider : public sys::EventTemplate<ViewerProviderEvent>::Source {
public:
    ~IViewerProvider() override = default;
    // Null when the viewer is not available, already acquired or refused by the provider.
    virtual IConfigurableViewer* acquireViewer(const Configuration& configuration) = 0;
    virtual void releaseViewer(IConfigurableViewer* viewer) = 0;
    // The names of the viewers available now, in the provider's order.
    virtual std::vector<std::string> availableViewers() = 0;
    // What the published associations record the viewer under; any thread.
    virtual const void* viewerHandle(IConfigurableViewer* viewer) = 0;
};

} // namespace vx::dez
