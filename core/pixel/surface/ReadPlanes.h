/*
 * Lets one templated loop serve each output form: in() points the planes at scratch memory,
 * readFrom() fills them from a surface, and take() moves a single pixel from there to the output.
 * The structs hold bare pointers and own nothing, so they must not outlive the scratch area or the
 * caller's planes. Their methods are const yet write through those pointers.
 */
#pragma once
// The three output forms of a surface read, as one shape that the views' rearranging and
// sampling loops are written against. Internal to the views.

#include "core/pixel/surface/Surface.h"
#include "core/pixel/surface/SurfaceScratch.h"

#include <cstddef>
#include <cstdint>

namespace vx::sys::surface_detail {

struct Planes565 {
    std::uint16_t* words;

    static Planes565 in(SurfaceScratch& s) { return {s.plane565()}; }
    void readFrom(const Surface& surface, const geometry::RectD& rect) const {
        surface.read565(rect, words);
    }
    void take(std::ptrdiff_t to, const Planes565& from, std::ptrdiff_t at) const {
        words[to] = from.words[at];
    }
};

// Both planes share one pixel index, so take() must move word and residual together or the colours
// would mix.
struct Planes565And323 {
    std::uint16_t* words;
    std::uint8_t* residuals;

    static Planes565And323 in(SurfaceScratch& s) { return {s.plane565(), s.plane323()}; }
    void readFrom(const Surface& surface, const geometry::RectD& rect) const {
        surface.read565And323(rect, words, residuals);
    }
    void take(std::ptrdiff_t to, const Planes565And323& from, std::ptrdiff_t at) const {
        words[to] = from.words[at];
        residuals[to] = from.residuals[at];
    }
};

struct PlanesXrgb {
    std::uint32_t* words;

    static PlanesXrgb in(SurfaceScratch& s) { return {s.planeXrgb()}; }
    void readFrom(const Surface& surface, const geometry::RectD& rect) const {
        surface.readXrgb(rect, words);
    }
    void take(std::ptrdiff_t to, const PlanesXrgb& from, std::ptrdiff_t at) const {
        words[to] = from.words[at];
    }
};

} // namespace vx::sys::surface_detail
