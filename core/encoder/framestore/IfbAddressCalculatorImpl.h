#pragma once

#include "core/encoder/framestore/IfbAddressCalculator.h"
#include "core/encoder/framestore/IfbHeap.h"

#include <map>
#include <optional>
#include <string>

namespace vx::nazo::vx3::encoder {

class IfbAddressCalculatorImpl final : public IfbAddressCalculator {
public:
    // The halves' heaps are named "buf-0" and "buf-1", after `context` when one is given.
    explicit IfbAddressCalculatorImpl(std::uint32_t storeSize, std::uint32_t base = 0,
                                      const std::string& context = {});

    void commitFrame() override;
    void discardFrame() override;
    void resetBuffer() override;
    std::uint32_t allocate(std::uint16_t size, std::int32_t key) override;
    std::uint32_t reserveTable(std::uint16_t entries) override;
    std::uint32_t bufferSize() const override { return storeSize_ / 2; }
    void listFrame() override;
    const std::vector<std::uint32_t>& addresses() const override { return addresses_; }
    const std::vector<std::uint32_t>& sizes() const override { return sizes_; }
    std::size_t untrackedCount() const override;

    // The half in use: 0 or 1.
    int currentBuffer() const { return current_; }

private:
    struct Region {
        std::uint32_t address = 0;
        std::uint16_t size = 0;
    };
    struct Buffer {
        std::unique_ptr<IfbHeap> heap;
        std::map<std::int32_t, Region> regions;
    };

    // Size rounded up to a multiple of 4 in the current heap, or the store exception.
    std::uint32_t take(std::uint16_t aligned);

    std::uint32_t storeSize_;
    Buffer buffers_[2];
    int current_ = 0;
    std::vector<std::uint32_t> addresses_;
    std::vector<std::uint32_t> sizes_;
    std::optional<std::size_t> untracked_;
    std::uint32_t tableAddress_ = IfbHeap::noAddress;
    bool listed_ = false;
};

} // namespace vx::nazo::vx3::encoder
