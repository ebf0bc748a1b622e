/*
 * Chooses the surface that shows a buffer through a transform. buildSurface picks the outermost
 * view from the decomposed transform, and directSurface picks the reader for the pixel format when
 * no view is needed. A view receives the whole transform and answers for what lies beneath it;
 * TranslateSurface, for one, calls createSurface again with the identity. Failures come up as null
 * or as an exception, and createSurface turns both into null.
 */
#include "core/pixel/surface/SurfaceFactory.h"

#include "core/pixel/format/PixelTypes.h"
#include "core/pixel/format/YuvPixelTypes.h"
#include "core/pixel/surface/RawSurface.h"
#include "core/pixel/surface/RotateSurface.h"
#include "core/pixel/surface/StdScaledSurface.h"
#include "core/pixel/surface/Surface420.h"
#include "core/pixel/surface/Surface422.h"
#include "core/pixel/surface/SurfaceBgr.h"
#include "core/pixel/surface/TranslateSurface.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"

#include <cmath>

namespace vx::sys {

namespace {

// A scale factor of 1.000005 passes as 1, while 1.0001 gets a scaled view; shifts are measured
// against 0 in the same way.
constexpr double tolerance = 0.00001;

// Base420 decides which offset belongs to U and which to V; Surface420 reads both plane orders
// with the same code.
template <class Base420>
std::unique_ptr<Surface> surface420(const pixel::ConstFrameBuffer& buffer,
                                    const geometry::Transform& transform) {
    using Planes = pixel::PixType420<Base420>;
    return std::make_unique<Surface420>(buffer, transform, Planes::uPlaneOffset(buffer),
                                        Planes::vPlaneOffset(buffer));
}

// Compares the format with one pixel type after another. A format that none of them answers to
// gives null, which createSurface passes on without a log entry, as nothing was thrown.
std::unique_ptr<Surface> directSurface(const pixel::ConstFrameBuffer& buffer,
                                       const geometry::Transform& transform) {
    const FourCC format = buffer.format;
    if (pixel::answersTo<pixel::PixTypeXrgbBase>(format))
        return std::make_unique<RawSurface<std::uint32_t>>(buffer, transform);
    if (pixel::answersTo<pixel::PixTypeXbgrBase>(format))
        return std::make_unique<SurfaceBgr>(buffer, transform);
    if (pixel::answersTo<pixel::PixTypeRgb30Base>(format))
        return std::make_unique<RawSurface<pixel::PixTypeRgb30Base::R10G10B10>>(buffer, transform);
    if (pixel::answersTo<pixel::PixTypeRgbBase>(format))
        return std::make_unique<RawSurface<pixel::PixTypeRgbBase::DataType>>(buffer, transform);
    if (pixel::answersTo<pixel::PixType565Base>(format))
        return std::make_unique<RawSurface<std::uint16_t>>(buffer, transform);
    if (pixel::answersTo<pixel::PixType323Base>(format))
        return std::make_unique<RawSurface<std::uint8_t>>(buffer, transform);
    if (pixel::answersTo<pixel::PixTypeYuyv>(format))
        return std::make_unique<Surface422>(buffer, transform);
    if (pixel::answersTo<pixel::PixTypeYuv420Base>(format))
        return surface420<pixel::PixTypeYuv420Base>(buffer, transform);
    if (pixel::answersTo<pixel::PixTypeYvu420Base>(format))
        return surface420<pixel::PixTypeYvu420Base>(buffer, transform);
    return nullptr;
}

std::unique_ptr<Surface> buildSurface(const pixel::ConstFrameBuffer& buffer,
                                      const geometry::Transform& transform) {
    // Finiteness is tested before anything is compared: a NaN scale would be neither <= 0 nor
    // outside the tolerance and would slip through as unscaled.
    if (buffer.width < 1 || buffer.height < 1 || !geometry::Transform::isFinite(transform))
        return nullptr;
    const geometry::Transform::Decomposition d = geometry::Transform::decompose(transform);
    if (d.scaleX <= 0 || d.scaleY <= 0)
        return nullptr;
    // The tests run from the outermost layer inwards. A transform that scales and turns yields the
    // scaled view here, so the later tests can take the scale as 1.
    if (std::fabs(d.scaleX - 1) >= tolerance || std::fabs(d.scaleY - 1) >= tolerance)
        return std::make_unique<StdScaledSurface>(buffer, transform);
    if (d.orientation != geometry::Rotation::Rotate0)
        return std::make_unique<RotateSurface>(buffer, transform);
    if (std::fabs(d.tx) >= tolerance || std::fabs(d.ty) >= tolerance)
        return std::make_unique<TranslateSurface>(buffer, transform);
    return directSurface(buffer, transform);
}

} // namespace

std::unique_ptr<Surface> createSurface(const pixel::ConstFrameBuffer& buffer,
                                       const geometry::Transform& transform) {
    // Every failure, the views' own and memory exhaustion included, means "no surface"; the
    // callers report it with the context they have, the failure itself is logged here.
    try {
        // A view that finds no surface beneath it may throw, as TranslateSurface does. An unknown
        // format therefore gives a silent null under the identity and a logged one under a shift.
        return buildSurface(buffer, transform);
    } catch (...) {
        // Made at the first failure and kept; the language guarantees a single initialisation even
        // when several threads fail at once.
        static const Logger::Logged logger("SurfaceFactory");
        VX_LOG_AT(logger, Logger::Error)
            << "no surface for a " << buffer.width << "x" << buffer.height
            << " frame: " << describeCurrentException();
        return nullptr;
    }
}

std::unique_ptr<Surface> createSurface(const std::uint8_t* data, std::int32_t pitch,
                                       std::int32_t width, std::int32_t height, FourCC format,
                                       const geometry::Transform& transform) {
    return createSurface(pixel::ConstFrameBuffer{data, pitch, width, height, format}, transform);
}

} // namespace vx::sys
