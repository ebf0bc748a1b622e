#pragma once
// What a first-generation board's pictures would cost on the wire without the host's pixel
// cache: each new picture the board shows is compared with the one before, and the box of its
// changed pixels is drawn anew by the render mode the core starts a Dunmo board in, with no
// cache to leave out the unchanged pixels inside it. The host's own damage is at least that box,
// so the figure is a lower bound of what an uncached core would send. One thread at a time.

#include "core/legacy/links/NazoConn.h"
#include "core/legacy/tests/decoder/AdapterModel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo {
class NazoDrawing;
namespace test {
class CountingConn;
}
} // namespace vx::nazo

namespace vx::nazosim {

class UncachedReplay {
public:
    UncachedReplay();
    ~UncachedReplay();
    UncachedReplay(const UncachedReplay&) = delete;
    UncachedReplay& operator=(const UncachedReplay&) = delete;

    // The picture the scan-out shows now; a picture of another size is drawn whole.
    void frame(const nazo::test::AdapterModel& memory);

    std::uint64_t bytes() const;
    std::uint64_t frames() const { return frames_; }

private:
    std::unique_ptr<nazo::test::CountingConn> link_;
    std::unique_ptr<nazo::NazoDrawing> drawing_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint16_t> shown16_;
    std::vector<std::uint8_t> shown8_;
    std::uint64_t frames_ = 0;
};

} // namespace vx::nazosim
