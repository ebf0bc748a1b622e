#pragma once
// What the tile-group renderer remembers of every part of the frame: how many frames ago it was
// damaged and the quality to code it at; and what it does with that history when a frame brings
// no damage.

#include <cstdint>

namespace vx::nazo::vx3::encoder {

struct RenderHistory {
    // 0 or 1 when just damaged, one more after every rendered frame, stopping at healFrames + 3.
    std::int32_t age = 0;
    std::uint8_t quality = 0;
    friend bool operator==(const RenderHistory&, const RenderHistory&) = default;
};

class EmptyRenderPolicy {
public:
    virtual ~EmptyRenderPolicy() = default;
    virtual void apply(RenderHistory& cell) = 0;
};

// A frame without damage moves every region on to its healing pass at least.
class ForceHealingOnEmptyRender final : public EmptyRenderPolicy {
public:
    explicit ForceHealingOnEmptyRender(std::int32_t pageCount) : pageCount_(pageCount) {}
    void apply(RenderHistory& cell) override {
        if (cell.age < 3)
            cell.age = 3;
    }
    std::int32_t pageCount() const { return pageCount_; }

private:
    std::int32_t pageCount_;
};

} // namespace vx::nazo::vx3::encoder
