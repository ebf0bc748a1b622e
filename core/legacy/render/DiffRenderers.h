#pragma once
// Difference renderers: each command codes the differences between neighbouring samples (the
// first from 0) with the code tables; the Dunmo forms respect the blocks of the writer's ring
// and carry padding bits; the 4:1:1 forms code one sample in four for the two-plane mode.

#include "core/legacy/render/CodeTables.h"
#include "core/legacy/render/DrawCommands.h"
#include "core/legacy/render/RawRlRenderers.h"
#include "core/legacy/render/RenderMode.h"

#include <algorithm>

namespace vx::nazo {

template <class T> inline Code diffCode(T difference);
template <> inline Code diffCode<std::uint8_t>(std::uint8_t difference) {
    return code8(difference);
}
template <> inline Code diffCode<std::uint16_t>(std::uint16_t difference) {
    return code16(difference);
}

template <class T> class DiffSupport : public CacheRenderer<T> {
public:
    explicit DiffSupport(std::uint8_t* cache = nullptr, std::uint8_t padBits = 0,
                         std::uint32_t codeTable = 0)
        : CacheRenderer<T>(cache), codeTable_(codeTable), padBits_(padBits) {}

    std::uint8_t padBits() const { return padBits_; }

protected:
    std::uint32_t codeTable_;
    std::uint8_t padBits_;
};

// Writes a raw command of the samples at p (the space a coded attempt used); its length.
template <class T>
std::size_t putRawCommand(std::uint8_t* p, std::uint32_t address, std::int32_t count,
                          const T* source) {
    std::uint8_t* q = putHeader(p, SampleTraits<T>::raw, address, count);
    for (std::int32_t i = 0; i < count; ++i)
        q = SampleTraits<T>::put(q, source[i]);
    return static_cast<std::size_t>(q - p);
}

// One coded command of 1 to 256 samples, or a raw one where coding is not shorter.
template <class T> class DiffRenderer : public DiffSupport<T> {
public:
    using DiffSupport<T>::DiffSupport;
    void drawSpan(std::uint32_t address, std::int32_t count, const T* source,
                  NazoWriter& writer) override {
        std::uint8_t* const start = writer.reserve();
        putHeader(start, static_cast<std::uint8_t>(SampleTraits<T>::coded + this->codeTable_),
                  address, count);
        CodePacker packer(start + commandHeaderSize);
        T previous = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            packer.put(diffCode<T>(static_cast<T>(source[i] - previous)));
            previous = source[i];
        }
        const std::uint32_t streamBytes = packer.finish();
        if (streamBytes >= static_cast<std::uint32_t>(count) * sizeof(T))
            writer.commit(putRawCommand(start, address, count, source));
        else
            writer.commit(commandHeaderSize + streamBytes);
    }
};

// The Dunmo board's ring-block handling, shared by its full and 4:1:1 forms: before each
// command, a ring block that has 10 bytes or fewer left is filled (with zero bytes, or with
// zero bytes and the sync word when Sync is set), a block start gets the sync word when Sync is
// set, and a command stops once its stream reaches 8 bytes before the block end. coder(k) gives
// the code of the command's k-th sample; rawFallback lets a command that codes no shorter than
// its raw samples go out raw.
template <class T, int Sync, class Coder>
void drawDunmoSpan(std::uint32_t address, std::int32_t count, const T* source, NazoWriter& writer,
                   std::uint8_t padBits, bool rawFallback, Coder coder) {
    std::int32_t done = 0;
    while (done < count) {
        writer.reserve();
        const std::uint64_t left = writer.ringSize() - writer.ringPosition();
        if (left <= 10) {
            std::uint8_t* p = writer.writePointer();
            std::size_t length = 0;
            if (Sync != 0) {
                const std::size_t zeros = left > 3 ? static_cast<std::size_t>(left) - 3 : 0;
                std::fill_n(p, zeros, 0);
                std::copy_n(syncWord, sizeof(syncWord), p + zeros);
                length = zeros + sizeof(syncWord);
            } else {
                length = static_cast<std::size_t>(left);
                std::fill_n(p, length, 0);
            }
            writer.commit(length);
            writer.reserve();
        } else if (Sync != 0 && writer.ringPosition() == 0) {
            std::copy_n(syncWord, sizeof(syncWord), writer.writePointer());
            writer.commit(sizeof(syncWord));
        }
        const std::int64_t limit =
            static_cast<std::int64_t>(writer.ringSize() - writer.ringPosition()) - 8;
        const std::uint32_t at = address + static_cast<std::uint32_t>(done) * sizeof(T);
        std::uint8_t* const start = writer.writePointer();
        CodePacker packer(start + commandHeaderSize);
        const std::int32_t most = std::min(count - done, 256);
        std::int32_t coded = 0;
        while (coded < most) {
            packer.put(coder(done, coded));
            ++coded;
            if (commandHeaderSize + packer.fillingWordOffset() >= limit)
                break;
        }
        packer.pad(padBits);
        const std::uint32_t streamBytes = packer.finish();
        putHeader(start, SampleTraits<T>::coded, at, coded);
        if (rawFallback && streamBytes >= static_cast<std::uint32_t>(coded) * sizeof(T))
            writer.commit(putRawCommand(start, at, coded, source + done));
        else
            writer.commit(commandHeaderSize + streamBytes);
        done += coded;
    }
}

// The Dunmo board's coded commands for spans of any length; Sync 1 marks block starts with the
// sync word and never falls back to raw, Sync 0 pads block ends with zero bytes.
template <class T, int One, int Sync> class DiffRendererDunmo : public DiffSupport<T> {
public:
    using DiffSupport<T>::DiffSupport;
    void drawSpan(std::uint32_t address, std::int32_t count, const T* source,
                  NazoWriter& writer) override {
        drawDunmoSpan<T, Sync>(address, count, source, writer, this->padBits_, Sync == 0,
                               [source](std::int32_t firstSample, std::int32_t k) {
                                   const T previous = k == 0 ? T{0} : source[firstSample + k - 1];
                                   return diffCode<T>(
                                       static_cast<T>(source[firstSample + k] - previous));
                               });
    }
};

// The Pirra board's 4:1:1 form (opcode 0x73, 1 to 256 samples): one byte per group of 4, the
// difference of the group's first sample to the previous group's. The device writes whole
// groups, so the cache gets each group's first sample in all 4 places, up to 3 past the span.
class DiffRenderer411 : public DiffSupport<std::uint8_t> {
public:
    explicit DiffRenderer411(std::uint8_t* cache = nullptr, std::uint8_t padBits = 0)
        : DiffSupport<std::uint8_t>(cache, padBits, 3) {}
    void drawSpan(std::uint32_t address, std::int32_t count, const std::uint8_t* source,
                  NazoWriter& writer) override;
};

// The Dunmo board's 4:1:1 form: coded like DiffRendererDunmo with table 0, each group's first
// sample by its difference to the previous group's first and the other three as no change; no
// raw fallback. Each coded sample puts its group's first sample into the cache.
template <int Sync, int Zero> class DiffRenderer411Dunmo : public DiffSupport<std::uint8_t> {
public:
    using DiffSupport<std::uint8_t>::DiffSupport;
    void drawSpan(std::uint32_t address, std::int32_t count, const std::uint8_t* source,
                  NazoWriter& writer) override {
        std::uint8_t* const cache = this->cache();
        drawDunmoSpan<std::uint8_t, Sync>(
            address, count, source, writer, this->padBits_, false,
            [source, cache, address](std::int32_t firstSample, std::int32_t k) {
                const std::int32_t groupStart = firstSample + k - k % 4;
                const std::uint8_t value = source[groupStart];
                if (cache != nullptr)
                    cache[address + static_cast<std::uint32_t>(firstSample + k)] = value;
                if (k % 4 != 0)
                    return code8(0);
                const std::uint8_t previous = k == 0 ? 0 : source[groupStart - 4];
                return code8(static_cast<std::uint8_t>(value - previous));
            });
    }
};

// Sends, per window of Window samples from the first sample that differs from the cache, only
// the part from the first to the last differing sample. With Write set the drawn samples go
// into the cache afterwards; without, R keeps the cache itself.
template <class T, class R, int Write, int Window> class TopTailCacheRenderer : public R {
public:
    using R::R;
    void drawSpan(std::uint32_t address, std::int32_t count, const T* source,
                  NazoWriter& writer) override {
        std::int32_t p = 0;
        while (p < count) {
            while (p < count && source[p] == this->cached(address, p))
                ++p;
            if (p == count) {
                lastCount_ = 0;
                return;
            }
            const std::int32_t end = std::min(p + Window, count);
            std::int32_t last = end - 1;
            while (source[last] == this->cached(address, last))
                --last;
            lastAddress_ =
                static_cast<std::int32_t>(address + static_cast<std::uint32_t>(p) * sizeof(T));
            lastCount_ = last - p + 1;
            R::drawSpan(static_cast<std::uint32_t>(lastAddress_), lastCount_, source + p, writer);
            if (Write != 0)
                this->storeRun(address, p, source + p, lastCount_);
            p += Window;
        }
    }

    std::int32_t lastAddress() const { return lastAddress_; }
    std::int32_t lastCount() const { return lastCount_; }

private:
    std::int32_t lastAddress_ = -1;
    std::int32_t lastCount_ = -1;
};

// Coded commands that trade vertical detail for bandwidth: a row that costs more than the
// quality allows is followed by a copy of itself instead of the next row.
template <class T> class DiffRendererAdaptive : public DiffRenderer<T> {
public:
    using DiffRenderer<T>::DiffRenderer;

    void setQuality(std::uint8_t quality) override {
        budget_ = quality == 255 ? 99000 : std::int32_t{quality} * 125;
    }
    void setLineCopy(bool on) override { lineCopy_ = on; }
    std::int32_t budget() const { return budget_; }
    bool lineCopy() const { return lineCopy_; }

    void drawRows(std::uint32_t address, std::int32_t stride, std::int32_t width, std::int32_t rows,
                  const T* source, std::int32_t sourceStride, NazoWriter& writer) override {
        if (rows <= 0 || stride <= 0)
            return;
        const std::int64_t end = std::int64_t{address} + std::int64_t{stride} * rows;
        for (std::int64_t row = address; row < end; row += stride, source += sourceStride) {
            const auto rowAddress = static_cast<std::uint32_t>(row) & deviceAddressMask;
            const auto before = static_cast<std::uint32_t>(writer.totalBytes());
            this->drawSpan(rowAddress, width, source, writer);
            const std::int32_t cost =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(writer.totalBytes()) -
                                          before) -
                static_cast<std::int32_t>(commandHeaderSize);
            if (!lineCopy_ || std::int64_t{width} * budget_ / 8000 >= cost)
                continue;
            if (row + stride >= end)
                return;
            copyNextRow(rowAddress, stride, width, source + sourceStride, writer);
            row += stride;
            source += sourceStride;
        }
    }

private:
    // Makes the runs where the next row differs from its cache copies of this row.
    void copyNextRow(std::uint32_t rowAddress, std::int32_t stride, std::int32_t width,
                     const T* next, NazoWriter& writer) {
        const std::uint32_t nextAddress =
            (rowAddress + static_cast<std::uint32_t>(stride)) & deviceAddressMask;
        constexpr std::int32_t probe = 16;
        std::int32_t i = 0;
        while (i < width) {
            if (next[i] == this->cached(nextAddress, i)) {
                ++i;
                continue;
            }
            const std::int32_t m = i;
            const std::int32_t windowEnd = std::min(m + probe, width);
            std::int32_t runEnd = windowEnd;
            if (next[windowEnd - 1] != this->cached(nextAddress, windowEnd - 1)) {
                while (runEnd < width && next[runEnd] != this->cached(nextAddress, runEnd))
                    ++runEnd;
            } else {
                while (next[runEnd - 1] == this->cached(nextAddress, runEnd - 1))
                    --runEnd;
            }
            copyRun(rowAddress, nextAddress, m, runEnd - m, writer);
            i = runEnd;
        }
    }

    void copyRun(std::uint32_t from, std::uint32_t to, std::int32_t column, std::int32_t length,
                 NazoWriter& writer) {
        const std::uint32_t offset = static_cast<std::uint32_t>(column) * sizeof(T);
        std::memmove(this->cache() + to + offset, this->cache() + from + offset,
                     static_cast<std::size_t>(length) * sizeof(T));
        constexpr std::size_t copyCommandSize = 9;
        const auto commands = static_cast<std::size_t>((length + 255) / 256);
        if (writer.freeBytes() < copyCommandSize * commands)
            writer.flush();
        for (std::int32_t done = 0; done < length; done += 256) {
            const std::int32_t n = std::min(length - done, 256);
            const std::uint32_t shift = offset + static_cast<std::uint32_t>(done) * sizeof(T);
            std::uint8_t* p =
                putHeader(writer.writePointer(), SampleTraits<T>::copy, to + shift, n);
            putAddress(p, from + shift);
            writer.commit(copyCommandSize);
        }
    }

    // Until the first setQuality, no adaptation.
    std::int32_t budget_ = 99000;
    bool lineCopy_ = true;
};

template <class T> using DiffMode = SplitSpan<T, 256, DiffRenderer<T>>;
template <class T, int One, int Sync> using DiffModeDunmo = DiffRendererDunmo<T, One, Sync>;
template <class T, int One, int Sync>
using DiffCacheModeDunmo = TopTailCacheRenderer<T, DiffRendererDunmo<T, One, Sync>, 1, 256>;
template <class T>
using DiffCacheModeAdaptive = TopTailCacheRenderer<T, DiffRendererAdaptive<T>, 1, 256>;

} // namespace vx::nazo
