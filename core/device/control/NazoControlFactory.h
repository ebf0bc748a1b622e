#pragma once
// How the device manager of the current generations makes the control of one head.

#include "core/device/control/Vx3NazoControl.h"
#include "core/dez/device/ICanvasViewerControl.h"
#include "core/manager/nazo/AdapterInfo.h"
#include "core/manager/nazo/NazoId.h"

#include <memory>

namespace vx::sys::option {
class MultiOption;
}

namespace vx::nazo::vx3::device {

class Device;

class NazoControlFactory {
public:
    virtual ~NazoControlFactory() = default;
    // The device must not be empty; the encoder group (may be null) is not owned and outlives
    // the control. The canvas control factory is used once, during creation.
    virtual std::unique_ptr<Vx3NazoControl>
    create(const NazoId& id, const sys::option::MultiOption* encoderSettings,
           std::shared_ptr<Device> device,
           std::unique_ptr<ICanvasViewerControlFactory> canvasControlFactory,
           const AdapterInfo& adapterInfo) = 0;
};

class NazoControlFactoryImpl final : public NazoControlFactory {
public:
    std::unique_ptr<Vx3NazoControl>
    create(const NazoId& id, const sys::option::MultiOption* encoderSettings,
           std::shared_ptr<Device> device,
           std::unique_ptr<ICanvasViewerControlFactory> canvasControlFactory,
           const AdapterInfo& adapterInfo) override;
};

} // namespace vx::nazo::vx3::device
