#pragma once
// The render modes of the first chip generation: each turns spans of pixels (runs of samples of
// one row of one plane) into draw commands in a command writer's buffer. T is the sample type:
// unsigned char for 8-bit planes, unsigned short for 16-bit planes (host byte order in memory,
// high byte first on the wire). Device memory is addressed by 24-bit byte addresses, which
// callers mask; the samples of a 16-bit span lie 2 bytes apart.
//
// A mode may be given the pixel cache: the host copy of device memory by byte address. A mode
// with a cache sends only what differs from it and writes into it exactly what its commands make
// the device hold; a mode without one sends every span in full. The cache and the writer are
// borrowed. Modes take no locks: a mode, its cache and its writer are used by one thread at a
// time.

#include "core/legacy/device/NazoWriter.h"

#include <cstdint>
#include <cstring>

namespace vx::nazo {

constexpr std::uint32_t deviceAddressMask = 0xFFFFFF;

template <class T> class RenderMode {
public:
    virtual ~RenderMode() = default;
    // Draws a rectangle row by row: rows at address, address + stride, ...; the source stride
    // counts samples.
    virtual void drawRows(std::uint32_t address, std::int32_t stride, std::int32_t width,
                          std::int32_t rows, const T* source, std::int32_t sourceStride,
                          NazoWriter& writer) = 0;
    // Draws count samples from source at address; a count of zero or less draws nothing.
    virtual void drawSpan(std::uint32_t address, std::int32_t count, const T* source,
                          NazoWriter& writer) = 0;
    // 0 to 255, 255 meaning no adaptation; only the adaptive modes act on it.
    virtual void setQuality(std::uint8_t quality) = 0;
    virtual void setLineCopy(bool on) = 0;
    // The register layer's draw base moved by delta (old minus new).
    virtual void baseMoved(std::int32_t delta) = 0;
};

// A mode for 24-bit pictures, drawn into a 16-bit plane and an 8-bit plane at once.
class RenderMode168 {
public:
    virtual ~RenderMode168() = default;
    virtual void drawRows(std::uint32_t address16, std::int32_t stride16, std::uint32_t address8,
                          std::int32_t stride8, std::int32_t width, std::int32_t rows,
                          const std::uint16_t* source16, std::int32_t sourceStride16,
                          const std::uint8_t* source8, std::int32_t sourceStride8,
                          NazoWriter& writer16, NazoWriter& writer8) = 0;
    virtual void drawSpan(std::uint32_t address16, std::uint32_t address8, std::int32_t count,
                          const std::uint16_t* source16, const std::uint8_t* source8,
                          NazoWriter& writer16, NazoWriter& writer8) = 0;
    virtual void setQuality(std::uint8_t quality) = 0;
    virtual void setLineCopy(bool on) = 0;
    virtual void baseMoved(std::int32_t delta16, std::int32_t delta8) = 0;
};

template <class T> class BaseRenderMode : public RenderMode<T> {
public:
    explicit BaseRenderMode(std::uint8_t* cache = nullptr) : cache_(cache) {}

    void drawRows(std::uint32_t address, std::int32_t stride, std::int32_t width, std::int32_t rows,
                  const T* source, std::int32_t sourceStride, NazoWriter& writer) override {
        if (rows <= 0 || stride <= 0)
            return;
        const std::int64_t end = std::int64_t{address} + std::int64_t{stride} * rows;
        for (std::int64_t row = address; row < end; row += stride) {
            this->drawSpan(static_cast<std::uint32_t>(row) & deviceAddressMask, width, source,
                           writer);
            source += sourceStride;
        }
    }
    void setQuality(std::uint8_t) override {}
    void setLineCopy(bool) override {}
    void baseMoved(std::int32_t) override {}

    std::uint8_t* cache() const { return cache_; }

protected:
    // Sample i of the span at address, as the cache holds it (host byte order).
    T cached(std::uint32_t address, std::int32_t i) const {
        T value;
        std::memcpy(&value, cache_ + address + static_cast<std::uint32_t>(i) * sizeof(T),
                    sizeof(T));
        return value;
    }
    void store(std::uint32_t address, std::int32_t i, T value) const {
        std::memcpy(cache_ + address + static_cast<std::uint32_t>(i) * sizeof(T), &value,
                    sizeof(T));
    }
    void storeRun(std::uint32_t address, std::int32_t i, const T* source,
                  std::int32_t count) const {
        std::memcpy(cache_ + address + static_cast<std::uint32_t>(i) * sizeof(T), source,
                    static_cast<std::size_t>(count) * sizeof(T));
    }

private:
    std::uint8_t* cache_;
};

template <class T> class CacheHelper {
public:
    std::int32_t baseDelta() const { return baseDelta_; }

protected:
    std::int32_t baseDelta_ = 0;
};

template <class T> class CacheRenderer : public BaseRenderMode<T>, public CacheHelper<T> {
public:
    using BaseRenderMode<T>::BaseRenderMode;
    void baseMoved(std::int32_t delta) override { this->baseDelta_ = delta; }
};

} // namespace vx::nazo
