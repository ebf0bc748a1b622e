/*
 * Makes an endpoint's asynchronous writer on first demand and hands back the same one afterwards.
 * On a miss in the map, writerFor gets two masks from masksFor, one from the packet size in the
 * configuration descriptor and one from the zero-length boundary. A writer's masks are fixed when
 * it is made, so setZeroLengthBoundary must come before the first writerFor of an endpoint meant
 * to get the new boundary.
 */
#include "core/transport/AsyncWriterFactory.h"

#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::transport {

namespace writer_factory {
bool isPlausibleSize(std::int64_t size) {
    // A power of two has a single bit set, so 512 & 511 is 0, while 768 & 767 leaves 512.
    return size >= 2 && size <= 65536 && (size & (size - 1)) == 0;
}
} // namespace writer_factory

std::uint32_t endpointMaxPacketSize(const std::vector<std::uint8_t>& descriptor,
                                    std::uint8_t endpoint) {
    std::size_t at = 0;
    while (at < descriptor.size()) {
        const std::size_t length = descriptor[at];
        // A length below 2 has no room for the type byte, and a length of 0 would keep the walk in
        // place for good.
        if (length < 2 || descriptor.size() - at < length) {
            VX_ASSERT_FAILED("a whole descriptor");
            return 0;
        }
        // Type 5 is an endpoint descriptor with its address at offset 2; a length of at least 6
        // makes the size bytes at 4 and 5 readable. Bytes 00 02 give 0x200, or 512.
        if (descriptor[at + 1] == 5 && length >= 6 && descriptor[at + 2] == endpoint)
            return static_cast<std::uint32_t>(descriptor[at + 4] | (descriptor[at + 5] << 8)) &
                   0x7FF;
        at += length;
    }
    VX_ASSERT_FAILED("the endpoint in the configuration descriptor");
    return 0;
}

DefaultAsyncWriterFactory::DefaultAsyncWriterFactory(
    sys::usb::Handle* handle, std::unique_ptr<sys::usb::AsyncTransferWatcherFactory> watcherFactory,
    std::int32_t zeroLengthBoundary)
    : Identity("AsyncWriterFactory", {}, nullptr), Logged("AsyncWriterFactory"),
      watcherFactory_(std::move(watcherFactory)), handle_(handle),
      zeroLengthMask_(zeroLengthBoundary - 1) {
    if (zeroLengthBoundary != 0 && !writer_factory::isPlausibleSize(zeroLengthBoundary))
        VX_ASSERT_FAILED("a zero-length boundary of 0 or a power of two");
}

void DefaultAsyncWriterFactory::setZeroLengthBoundary(std::int32_t zeroLengthBoundary) {
    if (zeroLengthBoundary != 0 && !writer_factory::isPlausibleSize(zeroLengthBoundary))
        VX_ASSERT_FAILED("a zero-length boundary of 0 or a power of two");
    sys::ScopedLock lock(lock_);
    zeroLengthMask_ = zeroLengthBoundary - 1;
}

DefaultAsyncWriterFactory::~DefaultAsyncWriterFactory() {
    // Ends the writers while link_ is still a member; by declaration order link_ would otherwise
    // be released first.
    writers_.clear();
}

DefaultAsyncWriterFactory::Masks DefaultAsyncWriterFactory::masksFor(std::uint8_t endpoint) {
    std::vector<std::uint8_t> descriptor;
    if (handle_ != nullptr)
        handle_->getDescriptor(0, descriptor);
    const std::uint32_t size = descriptor.empty() ? 0 : endpointMaxPacketSize(descriptor, endpoint);
    if (size != 0 && !writer_factory::isPlausibleSize(size))
        VX_ASSERT_FAILED("a packet size that is a power of two");
    std::int32_t zeroLengthMask = zeroLengthMask_;
    // A boundary of 0 is held as -1. With packets above 64 bytes it becomes mask 0; otherwise all
    // bits stay set.
    if (zeroLengthMask == -1 && size > 64)
        zeroLengthMask = 0;
    return Masks{size - 1, static_cast<std::uint32_t>(zeroLengthMask)};
}

AsyncWriterFactory::Result DefaultAsyncWriterFactory::writerFor(std::uint8_t endpoint) {
    sys::ScopedLock lock(lock_);
    if (const auto found = writers_.find(endpoint); found != writers_.end())
        return Result{found->second.get(), false};
    const Masks masks = masksFor(endpoint);
    if (handle_ == nullptr) {
        VX_ASSERT_FAILED("a device handle for the writers");
        return Result{nullptr, false};
    }
    auto writer =
        std::make_unique<sys::usb::AsyncWriter>(*handle_, endpoint, watcherFactory_->create(),
                                                masks.packetMask, masks.zeroLengthMask, link_);
    sys::usb::AsyncWriter* made = writer.get();
    writers_.emplace(endpoint, std::move(writer));
    return Result{made, true};
}

} // namespace vx::nazo::vx3::transport
