/*
 * Turns a run-time copy request into one of many compiled template classes. The transform is
 * decomposed and tested first, then the source code is matched against one type list and the
 * destination code against another, and the pair found, with the unscaled flag, picks the class.
 * The new object is handed up by unique_ptr, and a failed test leaves by a thrown string literal.
 */
#include "core/pixel/copy/PixelCopyFactory.h"

#include "core/pixel/copy/DefaultPixelCopyInt.h"
#include "core/pixel/copy/GenericPixelCopy.h"
#include "core/pixel/copy/PixelTypeLists.h"
#include "core/pixel/format/CopyRect.h"

#include <cmath>

namespace vx::sys {

namespace {

// Strict bound on each factor's distance from 1: 1.000005 counts as unscaled, 1.00002 does not.
constexpr double unitTolerance = 0.00001;

// A transform whose decomposition holds no orientation and no scale. Transforms that neither
// keep nor swap the axes decompose to scale 1 and are given the scaled copy, which maps every
// pixel through the whole inverse.
bool isUnscaled(const geometry::Transform& t, const geometry::Transform::Decomposition& d) {
    const bool keepsAxes = t.b == 0 && t.c == 0;
    return keepsAxes && d.orientation == geometry::Rotation::Rotate0 &&
           std::fabs(d.scaleX - 1) < unitTolerance && std::fabs(d.scaleY - 1) < unitTolerance;
}

template <class Src, class Dst>
std::unique_ptr<PixelCopyFunction> createPair(const PixelCopyParams& params, bool unscaled) {
    if (unscaled)
        return std::make_unique<DefaultPixelCopyInt<&CopyRect<Src, Dst>>>(params);
    return std::make_unique<GenericPixelCopy<Src, Dst>>(params);
}

template <class Src, class... Dsts>
std::unique_ptr<PixelCopyFunction> createForSource(const PixelCopyParams& params, bool unscaled,
                                                   PixelTypeList<Dsts...>) {
    std::unique_ptr<PixelCopyFunction> made;
    // The fold tries the types in list order and || stops at the first that accepts the code, so
    // the earlier type wins if two would accept it.
    const bool found =
        ((Dsts::accepts(params.destination) ? (made = createPair<Src, Dsts>(params, unscaled), true)
                                            : false) ||
         ...);
    if (!found)
        throw "Unsupported destination format";
    return made;
}

template <class... Srcs>
std::unique_ptr<PixelCopyFunction> create(const PixelCopyParams& params, bool unscaled,
                                          PixelTypeList<Srcs...>) {
    std::unique_ptr<PixelCopyFunction> made;
    // The destination search runs inside this one, so an unknown source is reported even when the
    // destination is unknown too.
    const bool found =
        ((Srcs::accepts(params.source)
              ? (made = createForSource<Srcs>(params, unscaled, DestinationPixelTypes{}), true)
              : false) ||
         ...);
    if (!found)
        throw "Unsupported source format";
    return made;
}

} // namespace

std::unique_ptr<PixelCopyFunction> createPixelCopyFunction(const PixelCopyParams& params) {
    const geometry::Transform& t = params.transform;
    const geometry::Transform::Decomposition d = geometry::Transform::decompose(t);
    // Written as !(x > 0) so that a NaN factor, which compares false, is refused along with 0 and
    // negatives.
    if (!(d.scaleX > 0) || !(d.scaleY > 0) || !geometry::Transform::isFinite(t) ||
        !geometry::Transform::isFinite(geometry::Transform::inverse(t)))
        throw "Bad transform";
    return create(params, isUnscaled(t, d), SourcePixelTypes{});
}

std::unique_ptr<PixelCopyFunction> createPixelCopyFunction(FourCC source, FourCC destination,
                                                           const geometry::Transform& transform) {
    return createPixelCopyFunction(PixelCopyParams{transform, source, destination});
}

} // namespace vx::sys
