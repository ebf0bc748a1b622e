/*
 * Builds the concrete head control and returns it through its abstract interface, so the device
 * manager needs no knowledge of NazoControl; whatever the constructor throws reaches the caller,
 * who then gets no control.
 */
#include "core/device/control/NazoControlFactory.h"

#include "core/device/control/NazoControl.h"

namespace vx::nazo::vx3::device {

std::unique_ptr<Vx3NazoControl>
NazoControlFactoryImpl::create(const NazoId& id, const sys::option::MultiOption* encoderSettings,
                               std::shared_ptr<Device> device,
                               std::unique_ptr<ICanvasViewerControlFactory> canvasControlFactory,
                               const AdapterInfo& adapterInfo) {
    return std::make_unique<NazoControl>(id, encoderSettings, std::move(device),
                                         std::move(canvasControlFactory), adapterInfo);
}

} // namespace vx::nazo::vx3::device
