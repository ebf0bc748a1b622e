#pragma once
// The assembly of one head's encoder chain per chip family: block writer over the head's pages,
// tile-group encoders and renderer, video stream strategy (which takes the block writer) and
// quality policy.

#include "core/device/device/encoding/HeadEncoderSetup.h"
#include "core/manager/PageLayoutParameters.h"

#include <cstdint>

namespace vx::sys::option {
class MultiOption;
}

namespace vx::nazo::vx3::encoder {
class ExternalEncoderFactory;
class IBufferSinkWriter;
class IfbAddressCalculator;
} // namespace vx::nazo::vx3::encoder

namespace vx::nazo::vx3::device {

// The writer, the store and the external encoder factory are not owned and outlive the set-up's
// objects. The option group may be null. `unitCount` is the head's number of table slots.
HeadEncoderSetup createPexaHeadEncoderSetup(encoder::IBufferSinkWriter& writer,
                                            const sys::option::MultiOption* optionGroup,
                                            std::uint8_t unitCount,
                                            const PageLayoutParameters& pages, bool tileSplitting);

HeadEncoderSetup
createKorrenHeadEncoderSetup(encoder::IBufferSinkWriter& writer,
                             const sys::option::MultiOption* optionGroup, std::uint8_t unitCount,
                             const PageLayoutParameters& pages,
                             const encoder::ExternalEncoderFactory& externalEncoderFactory);

HeadEncoderSetup createTindleHeadEncoderSetup(encoder::IBufferSinkWriter& writer,
                                              encoder::IfbAddressCalculator& store,
                                              std::uint8_t unitCount,
                                              const PageLayoutParameters& pages);

} // namespace vx::nazo::vx3::device
