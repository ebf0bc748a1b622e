#pragma once
// What a painter asks of its display for the shadows of the host's surfaces.

#include "core/entry/virtual/Shadow.h"

#include <cstdint>

namespace vx::tk::posixvxm {

struct PainterSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const PainterSize&, const PainterSize&) = default;
};

class ShadowFactory {
public:
    virtual ~ShadowFactory() = default;
    // One shadow per registered host surface, in increasing surface id; clears the changed flag.
    virtual Shadows createShadows(const PainterSize& size) = 0;
    // True when a surface was registered since the shadows were last made.
    virtual bool surfacesChanged() = 0;
};

} // namespace vx::tk::posixvxm
