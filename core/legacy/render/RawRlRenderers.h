#pragma once
// Renderers without difference coding: raw samples, runs of equal samples, the choice between
// the two by byte cost, and mixed commands that carry raw samples and repeats in one command;
// the splitter that cuts spans into commands of 256 samples, and the cached form that sends only
// what differs from the pixel cache.

#include "core/legacy/render/DrawCommands.h"
#include "core/legacy/render/RenderMode.h"

namespace vx::nazo {

// One raw command; at most 256 samples.
template <class T> class RAWRenderer : public CacheRenderer<T> {
public:
    using CacheRenderer<T>::CacheRenderer;
    void drawSpan(std::uint32_t address, std::int32_t count, const T* source,
                  NazoWriter& writer) override {
        using Traits = SampleTraits<T>;
        std::uint8_t* const start = writer.reserve();
        std::uint8_t* p = putHeader(start, Traits::raw, address, count);
        for (std::int32_t i = 0; i < count; ++i)
            p = Traits::put(p, source[i]);
        writer.commit(static_cast<std::size_t>(p - start));
    }
};

// One run-length command; at most 256 samples.
template <class T> class RLRenderer : public CacheRenderer<T> {
public:
    using CacheRenderer<T>::CacheRenderer;
    void drawSpan(std::uint32_t address, std::int32_t count, const T* source,
                  NazoWriter& writer) override {
        using Traits = SampleTraits<T>;
        std::uint8_t* const start = writer.reserve();
        std::uint8_t* p = putHeader(start, Traits::runLength, address, count);
        for (std::int32_t i = 0; i < count;) {
            std::int32_t j = i + 1;
            while (j < count && source[j] == source[i])
                ++j;
            *p++ = countByte(j - i);
            p = Traits::put(p, source[i]);
            i = j;
        }
        writer.commit(static_cast<std::size_t>(p - start));
    }
};

// One mixed command of units {raw length, raw samples, repeat count}; at most 256 samples.
// A run becomes a repeat once it has mixedRepeatFrom further equal samples.
template <class T> class RLXRenderer : public CacheRenderer<T> {
public:
    using CacheRenderer<T>::CacheRenderer;
    void drawSpan(std::uint32_t address, std::int32_t count, const T* source,
                  NazoWriter& writer) override {
        using Traits = SampleTraits<T>;
        std::uint8_t* const start = writer.reserve();
        std::uint8_t* p = putHeader(start, Traits::mixed, address, count);
        std::int32_t unit = 0;
        while (unit < count) {
            std::int32_t j = unit;
            std::int32_t repeat = 0;
            for (; j < count; ++j) {
                std::int32_t k = 0;
                while (j + 1 + k < count && source[j + 1 + k] == source[j])
                    ++k;
                if (k >= Traits::mixedRepeatFrom) {
                    repeat = k;
                    break;
                }
            }
            const std::int32_t rawEnd = j < count ? j + 1 : count;
            *p++ = countByte(rawEnd - unit);
            for (std::int32_t i = unit; i < rawEnd; ++i)
                p = Traits::put(p, source[i]);
            if (repeat > 0)
                *p++ = static_cast<std::uint8_t>(repeat);
            unit = rawEnd + repeat;
        }
        writer.commit(static_cast<std::size_t>(p - start));
    }
};

// Raw and run-length commands chosen by their running byte costs; takes spans of any length
// and cuts them into commands of at most 256 samples.
template <class T> class RAWRLRenderer : public CacheRenderer<T> {
public:
    using CacheRenderer<T>::CacheRenderer;
    void drawSpan(std::uint32_t address, std::int32_t count, const T* source,
                  NazoWriter& writer) override {
        using Traits = SampleTraits<T>;
        // A lead of more than this many bytes decides a segment's form.
        constexpr std::int32_t decisive = 6;
        std::int32_t done = 0;
        while (done < count) {
            const T* segment = source + done;
            const std::int32_t left = count - done;
            std::int32_t n = 1;
            std::int32_t runs = 1;
            std::int32_t d = Traits::rawCost - Traits::runCost;
            std::int32_t lowest = -1, lowestAt = 0, highest = -1, highestAt = 0;
            enum class Ahead { Undecided, Raw, RunLength } ahead = Ahead::Undecided;
            std::int32_t sent = 0;
            bool runLength = false;
            while (n < left && n < 256) {
                ++n;
                d += Traits::rawCost;
                if (segment[n - 1] != segment[n - 2]) {
                    ++runs;
                    d -= Traits::runCost;
                }
                if (d < lowest) {
                    lowest = d;
                    lowestAt = n;
                } else if (d > highest) {
                    highest = d;
                    highestAt = n;
                }
                if (ahead == Ahead::Undecided) {
                    if (d > decisive)
                        ahead = Ahead::RunLength;
                    else if (d < -decisive)
                        ahead = Ahead::Raw;
                } else if (ahead == Ahead::Raw && d - lowest > decisive) {
                    sent = lowestAt - 1;
                    break;
                } else if (ahead == Ahead::RunLength && highest - d > decisive) {
                    sent = highestAt;
                    runLength = true;
                    break;
                }
            }
            if (sent == 0) {
                sent = n;
                runLength = n * Traits::rawCost - runs * Traits::runCost > 0;
            }
            const std::uint32_t at = address + static_cast<std::uint32_t>(done) * Traits::step;
            if (runLength)
                rl_.drawSpan(at, sent, segment, writer);
            else
                raw_.drawSpan(at, sent, segment, writer);
            done += sent;
        }
    }

private:
    RAWRenderer<T> raw_;
    RLRenderer<T> rl_;
};

// Cuts a span of any length into blocks of Block samples for the span renderer R.
template <class T, int Block, class R> class SplitSpan : public R {
public:
    using R::R;
    void drawSpan(std::uint32_t address, std::int32_t count, const T* source,
                  NazoWriter& writer) override {
        while (count > Block) {
            R::drawSpan(address, Block, source, writer);
            address += Block * SampleTraits<T>::step;
            source += Block;
            count -= Block;
        }
        if (count > 0)
            R::drawSpan(address, count, source, writer);
    }
};

// Sends only the samples that differ from the pixel cache; runs of fewer than Gap unchanged
// samples between changed ones are sent again inside a command. Afterwards the cache equals the
// source over the whole span.
template <class T, class R, int Gap> class SimpleCacheRenderer : public R {
public:
    explicit SimpleCacheRenderer(std::uint8_t* cache) : R(cache) {}
    void drawSpan(std::uint32_t address, std::int32_t count, const T* source,
                  NazoWriter& writer) override {
        std::int32_t pending = 0;
        std::int32_t i = 0;
        while (i < count) {
            if (source[i] != this->cached(address, i)) {
                this->store(address, i, source[i]);
                ++i;
                continue;
            }
            std::int32_t j = i + 1;
            while (j < count && source[j] == this->cached(address, j))
                ++j;
            if (j == count) {
                draw(address, pending, i, source, writer);
                return;
            }
            if (j - i >= Gap) {
                draw(address, pending, i, source, writer);
                pending = j;
            }
            this->store(address, j, source[j]);
            i = j + 1;
        }
        draw(address, pending, count, source, writer);
    }

private:
    void draw(std::uint32_t address, std::int32_t from, std::int32_t to, const T* source,
              NazoWriter& writer) {
        if (to > from)
            R::drawSpan(address + static_cast<std::uint32_t>(from) * SampleTraits<T>::step,
                        to - from, source + from, writer);
    }
};

template <class T> using RAWRenderMode = SplitSpan<T, 256, RAWRenderer<T>>;
template <class T> using RLRenderMode = SplitSpan<T, 256, RLRenderer<T>>;
template <class T> using RAWRLRenderMode = SplitSpan<T, 256, RAWRLRenderer<T>>;
template <class T> using RLXRenderMode = SplitSpan<T, 256, RLXRenderer<T>>;
template <class T>
using RAWCacheRenderMode = SimpleCacheRenderer<T, RAWRenderMode<T>, SampleTraits<T>::cacheGap>;
template <class T>
using RLCacheRenderMode = SimpleCacheRenderer<T, RLRenderMode<T>, SampleTraits<T>::cacheGap>;
template <class T>
using RAWRLCacheRenderMode = SimpleCacheRenderer<T, RAWRLRenderMode<T>, SampleTraits<T>::cacheGap>;
template <class T>
using RLXCacheRenderMode = SimpleCacheRenderer<T, RLXRenderMode<T>, SampleTraits<T>::cacheGap>;

} // namespace vx::nazo
