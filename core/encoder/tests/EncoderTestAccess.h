/*
 * Gives the encoder's tests read access to internal state of the checker, the heap, the quality
 * policies, the tile-group encoder and the renderer. The functions are static, take the object by
 * const reference and change nothing, so a test can read between two steps without disturbing
 * them. Where a member is private, its class has to name the struct here as a friend, so the
 * struct's name and namespace must stay in step with that declaration. Most results are copies;
 * the free list and the history come back as references to the live members.
 */
#pragma once
// What the encoder's tests read of its parts' state, which the product does not offer.

#include "core/encoder/conformance/TindleConformanceChecker.h"
#include "core/encoder/framestore/BasicHeap.h"
#include "core/encoder/parallel/PplTGE.h"
#include "core/encoder/quality/IdleTimeQualityPolicy.h"
#include "core/encoder/quality/QualityPolicy.h"
#include "core/encoder/render/TGRenderer.h"

#include <list>

namespace vx::nazo::vx3::encoder {

struct TindleConformanceCheckerTestAccess {
    static std::uint32_t frameSize(const TindleConformanceChecker& object) {
        return object.frameSize_.get();
    }
    static std::uint32_t stripeAverage(const TindleConformanceChecker& object) {
        return object.stripeAvg_.get();
    }
    static std::uint32_t tileAverage(const TindleConformanceChecker& object) {
        return object.tileAvg_.get();
    }
    static std::uint32_t frameOverruns(const TindleConformanceChecker& object) {
        return object.frameOverruns_.get();
    }
    static std::uint32_t stripeOverruns(const TindleConformanceChecker& object) {
        return object.stripeOverruns_.get();
    }
    static std::uint32_t tileOverruns(const TindleConformanceChecker& object) {
        return object.tileOverruns_.get();
    }
    static std::uint32_t frameCount(const TindleConformanceChecker& object) {
        return object.frameCount_.get();
    }
    static std::uint32_t abortedFrameCount(const TindleConformanceChecker& object) {
        return object.abortedFrames_.get();
    }
    // Read through average() and not get(), as is the store utilisation below. After a single
    // measured frame the result is that frame's own percentage, for example 120 for 6000 bytes
    // against a limit of 5000.
    static std::uint32_t abortedPercent(const TindleConformanceChecker& object) {
        return object.abortedPercent_.average();
    }
    static std::uint32_t ifbUtilisation(const TindleConformanceChecker& object) {
        return object.ifbUtilisation_.average();
    }
};

struct BasicHeapTestAccess {
    // The live list, not a copy: it changes with the next allocate, claim or free and is gone with
    // the heap, so compare it at once.
    static const std::list<BasicHeap::Piece>& freePieces(const BasicHeap& object) {
        return object.freeList_;
    }
    static std::uint32_t fragmentsCounter(const BasicHeap& object) {
        return object.fragments_.get();
    }
    // Reads the published counter, which is separate from the heap's own allocationCount(). The
    // heap test checks both, to show that they agree.
    static std::uint32_t allocationsCounter(const BasicHeap& object) {
        return object.allocationsPublished_.get();
    }
};

struct PplTGETestAccess {
    static int concurrency(const PplTGE& object) { return object.concurrency_; }
};

// Outstanding frames and budget come straight from the policy's working state; the other three are
// read from counters it keeps.
struct IdleTimeQualityPolicyTestAccess {
    static std::size_t outstandingFrames(const IdleTimeQualityPolicy& object) {
        return object.outstanding_.size();
    }
    static std::int32_t budgetMilliseconds(const IdleTimeQualityPolicy& object) {
        return object.budget_;
    }
    static std::uint32_t overFrames(const IdleTimeQualityPolicy& object) {
        return object.overFrames_.get();
    }
    static std::uint32_t overTime(const IdleTimeQualityPolicy& object) {
        return object.overTime_.get();
    }
    static std::uint32_t frameLag(const IdleTimeQualityPolicy& object) {
        return object.frameLag_.get();
    }
};

struct QualityPolicyTestAccess {
    static bool inUhdVideoMode(const QualityPolicy& object) {
        // The mode is held as a number; any value but zero means it is on.
        return object.isUhdVideoMode_.get() != 0;
    }
};

struct TGRendererTestAccess {
    // Refers to the renderer's own map, so it is valid only while the renderer lives and shows
    // later changes.
    static const TGMap& history(const TGRenderer& object) { return object.history_; }
};

} // namespace vx::nazo::vx3::encoder
