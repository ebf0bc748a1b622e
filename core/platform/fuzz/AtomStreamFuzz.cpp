// Atoms read from arbitrary bytes arriving in arbitrary pieces. The first two bytes choose the
// reader's buffer size and the piece sizes; the rest is what the peer sent.

#include "core/platform/net/ByteStreamAtomStream.h"
#include "core/sys/threads/AutoFlag.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class PieceStream : public vx::sys::ByteStream {
public:
    PieceStream(const std::uint8_t* data, std::size_t size, std::uint8_t pieceSeed)
        : data_(data), size_(size), seed_(pieceSeed) {}

    void flush() override {}
    vx::sys::IWaitable& getWaitable() override { return flag_; }
    int read(void* buffer, std::uint32_t size) override {
        const std::size_t piece = 1 + (seed_ = static_cast<std::uint8_t>(seed_ * 37 + 11)) % 64;
        const std::size_t count = std::min<std::size_t>({piece, size, size_ - position_});
        std::memcpy(buffer, data_ + position_, count);
        position_ += count;
        return static_cast<int>(count);
    }
    int write(const void*, std::uint32_t size) override { return static_cast<int>(size); }
    bool exhausted() const { return position_ == size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::uint8_t seed_;
    vx::sys::AutoFlag flag_{false};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint32_t bufferSize = data[0];
    auto pieces = std::make_unique<PieceStream>(data + 2, size - 2, data[1]);
    PieceStream* inner = pieces.get();
    vx::sys::ByteStreamAtomStream atoms(std::move(pieces));
    std::vector<std::uint8_t> buffer(bufferSize + 1);
    // Every read consumes at least one byte or finds the input used up.
    for (std::size_t reads = 0; reads <= size * 2 + 4; ++reads) {
        const int length = atoms.read(buffer.data(), bufferSize);
        if (length < vx::sys::AtomStream::NoAtomYet ||
            length > static_cast<int>(vx::sys::AtomStream::MaximumAtomSize))
            std::abort();
        if (length == vx::sys::AtomStream::NoAtomYet && inner->exhausted())
            break;
    }
    return 0;
}
